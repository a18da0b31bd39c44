/*
 * Checks three decisions about a running download: whether it may go on, whether it arrived whole
 * and whether progress is due to be reported. Each is a plain function of byte counts, so the
 * tests need no network or disk. An empty optional stands for a length or free space that is not
 * known.
 */
#include "linux/web/download_bounds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace ruvu::desktop {
namespace {

// The 64-bit type carries into kLimit, whose 2^31 bytes would overflow a 32-bit int.
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kLimit = 2048 * kMiB;

// What is still to come is taken from the free space first: 150 - 100 leaves 50 MiB, too little,
// while 115 - 50 leaves 65 MiB, enough. With 20 MiB received of 10 announced, the rest must count
// as zero and not wrap around as an unsigned difference.
TEST(DownloadCourse, StopsPastTheLimitOrWhenTheDiskWouldFill) {
  struct Case {
    const char* name;
    std::uint64_t received;
    std::optional<std::uint64_t> expected;
    std::optional<std::uint64_t> freeBytes;
    DownloadCourse course;
  };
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

TEST(ArrivedWhole, ShorterThanAnnouncedIsCutShort) {
  EXPECT_TRUE(arrivedWhole(6 * kMiB, 6 * kMiB, false));
  EXPECT_FALSE(arrivedWhole(kMiB, 6 * kMiB, false)) << "closed after 1 MiB of 6";
  EXPECT_FALSE(arrivedWhole(6 * kMiB - 1, 6 * kMiB, false));
  EXPECT_TRUE(arrivedWhole(kMiB, std::nullopt, false)) << "no length announced";
  EXPECT_TRUE(arrivedWhole(kMiB, 6 * kMiB, true)) << "an encoded body says its encoded length";
}

// Marks are tenths of the whole, not distances from the last report: of 1000 bytes, 150 to 200
// reaches a mark and is due, while 100 to 150 is as long and is not. Without a known length,
// kProgressStep sets the pace.
TEST(ProgressDue, AtEachTenthOrEachFewMegabytes) {
  struct Case {
    std::uint64_t reported;
    std::uint64_t received;
    std::optional<std::uint64_t> expected;
    bool due;
  };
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
