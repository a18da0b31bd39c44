/*
 * Pins down, in tables of plain values, what is decided about a download from its byte counts:
 * whether it may go on, whether it arrived whole, and when progress is due. bodyEncoding sorts a
 * header into None, Decoded or AsSent, and that kind then settles how arrivedWhole and
 * progressTotal treat the announced length. A length or free space that is not known is passed as
 * nullopt. The tests share nothing but the constants, so they can run in any order.
 */
#include "linux/web/download_bounds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace ruvu::desktop {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
// 2 GiB is 2^31 bytes, one more than a signed 32-bit int holds, so the product has to be made in
// 64 bits.
constexpr std::uint64_t kLimit = 2048 * kMiB;

TEST(DownloadCourse, StopsPastTheLimitOrWhenTheDiskWouldFill) {
  struct Case {
    const char* name;
    std::uint64_t received;
    std::optional<std::uint64_t> expected;
    std::optional<std::uint64_t> freeBytes;
    DownloadCourse course;
  };
  // What counts is the space left after the rest has arrived: 50 MiB to come with 115 free leaves
  // 65 and goes on, 100 to come with 150 free leaves 50 and stops. Together with the 63 MiB row,
  // this puts the reserve between 63 and 65 MiB. In the last row the rest must count as zero,
  // since an unsigned 10 - 20 would wrap to a huge size and give NoRoom.
  const std::vector<Case> cases = {
      {"small, room enough", kMiB, 6 * kMiB, 10'000 * kMiB, DownloadCourse::GoOn},
      {"at the limit exactly", kLimit, kLimit, std::nullopt, DownloadCourse::GoOn},
      {"one byte past the limit", kLimit + 1, std::nullopt, std::nullopt, DownloadCourse::TooLarge},
      {"announced past the limit", 0, kLimit + 1, 10'000'000 * kMiB, DownloadCourse::TooLarge},
      {"endless, past the limit", kLimit + kMiB, std::nullopt, 10'000 * kMiB,
       DownloadCourse::TooLarge},
      {"what is to come would leave too little", 0, 100 * kMiB, 150 * kMiB, DownloadCourse::NoRoom},
      {"what is to come fits above the reserve", 50 * kMiB, 100 * kMiB, 115 * kMiB,
       DownloadCourse::GoOn},
      {"the reserve itself reached", 10 * kMiB, std::nullopt, 63 * kMiB, DownloadCourse::NoRoom},
      {"the free space unknown", 10 * kMiB, 100 * kMiB, std::nullopt, DownloadCourse::GoOn},
      {"more arrived than announced", 20 * kMiB, 10 * kMiB, 65 * kMiB, DownloadCourse::GoOn},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(downloadCourse(row.received, row.expected, kLimit, row.freeBytes), row.course);
  }
}

TEST(BodyEncoding, TellsWhatTheEngineDecodesFromWhatItSavesAsSent) {
  struct Case {
    const char* header;
    BodyEncoding encoding;
  };
  // Names match whole, whatever their case and the blanks around them, so "gzipped" is not gzip.
  // One unknown name in a list makes the whole body AsSent, and a list of empty items counts as no
  // encoding.
  const std::vector<Case> cases = {
      {"", BodyEncoding::None},
      {"identity", BodyEncoding::None},
      {" Identity ", BodyEncoding::None},
      {"gzip", BodyEncoding::Decoded},
      {"X-GZIP", BodyEncoding::Decoded},
      {"deflate", BodyEncoding::Decoded},
      {"br", BodyEncoding::Decoded},
      {"gzip, br", BodyEncoding::Decoded},
      {"identity, gzip", BodyEncoding::Decoded},
      {"x-unknown", BodyEncoding::AsSent},
      {"gzip, x-unknown", BodyEncoding::AsSent},
      {"gzipped", BodyEncoding::AsSent},
      {",", BodyEncoding::None},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.header);
    EXPECT_EQ(bodyEncoding(row.header), row.encoding);
  }
}

TEST(ArrivedWhole, ShorterThanAnnouncedIsCutShort) {
  struct Case {
    const char* name;
    std::uint64_t received;
    std::optional<std::uint64_t> expected;
    BodyEncoding encoding;
    bool whole;
  };
  // None and AsSent bodies are compared to the byte. A decoded body may be shorter than its
  // encoded length and still be whole: 1 MiB arrives from 1 MiB + 98 bytes, so some slack is
  // allowed, enough to cover 0 of 300 bytes but not half of a stream.
  const std::vector<Case> cases = {
      {"all of it", 6 * kMiB, 6 * kMiB, BodyEncoding::None, true},
      {"closed after 1 MiB of 6", kMiB, 6 * kMiB, BodyEncoding::None, false},
      {"one byte short", 6 * kMiB - 1, 6 * kMiB, BodyEncoding::None, false},
      {"no length announced", kMiB, std::nullopt, BodyEncoding::None, true},
      {"saved as sent, closed after 512 KiB of 2 MiB", kMiB / 2, 2 * kMiB, BodyEncoding::AsSent,
       false},
      {"saved as sent, one byte short", 2 * kMiB - 1, 2 * kMiB, BodyEncoding::AsSent, false},
      {"saved as sent, all of it", 2 * kMiB, 2 * kMiB, BodyEncoding::AsSent, true},
      // 1 MiB of data that does not compress, gzipped whole: a header and 5 bytes a block.
      {"decoded, incompressible and whole", kMiB, kMiB + 18 + 5 * 16, BodyEncoding::Decoded, true},
      {"decoded, half of an incompressible stream", kMiB / 2, kMiB + 98, BodyEncoding::Decoded,
       false},
      {"decoded, compressed tenfold", 10 * kMiB, kMiB, BodyEncoding::Decoded, true},
      {"decoded, nothing at all of 1 MiB", 0, kMiB, BodyEncoding::Decoded, false},
      {"decoded, a tiny body", 0, 300, BodyEncoding::Decoded, true},
      {"decoded, no length announced", 5, std::nullopt, BodyEncoding::Decoded, true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(arrivedWhole(row.received, row.expected, row.encoding), row.whole);
  }
}

TEST(ProgressTotal, ADecodedBodyHasNoKnownTotal) {
  EXPECT_EQ(progressTotal(6 * kMiB, BodyEncoding::None), 6 * kMiB);
  EXPECT_EQ(progressTotal(6 * kMiB, BodyEncoding::AsSent), 6 * kMiB);
  EXPECT_EQ(progressTotal(6 * kMiB, BodyEncoding::Decoded), std::nullopt)
      << "decoded bytes are never told against the encoded length";
  EXPECT_EQ(progressTotal(std::nullopt, BodyEncoding::None), std::nullopt);
}

TEST(ProgressDue, AtEachTenthOrEachFewMegabytes) {
  struct Case {
    std::uint64_t reported;
    std::uint64_t received;
    std::optional<std::uint64_t> expected;
    bool due;
  };
  // With a known length, a report is due when a new tenth is entered, not after a tenth more
  // bytes: 150 to 200 of 1000 is only 50 bytes but passes from the second tenth into the third.
  // Past the announced length no more are due.
  const std::vector<Case> cases = {
      {0, 99, 1000, false},
      {0, 100, 1000, true},
      {100, 150, 1000, false},
      {150, 200, 1000, true},
      {900, 1000, 1000, true},
      {1000, 1200, 1000, false},
      {0, kProgressStep - 1, std::nullopt, false},
      {0, kProgressStep, std::nullopt, true},
      {kProgressStep, kProgressStep + 10, std::nullopt, false},
      {5, 5, 1000, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::to_string(row.reported) + " -> " + std::to_string(row.received));
    EXPECT_EQ(progressDue(row.reported, row.received, row.expected), row.due);
  }
}

}  // namespace
}  // namespace ruvu::desktop
