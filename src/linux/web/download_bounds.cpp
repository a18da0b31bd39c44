/*
 * Judges a download from byte counts and the Content-Encoding text alone, keeping no state between
 * calls. The encoding that bodyEncoding finds decides how arrivedWhole and progressTotal treat the
 * announced length, since a decoded body's count cannot be compared with it directly.
 */
#include "linux/web/download_bounds.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace ruvu::desktop {

DownloadCourse downloadCourse(std::uint64_t received, std::optional<std::uint64_t> expected,
                              std::uint64_t limit, std::optional<std::uint64_t> freeBytes) {
  if (received > limit || (expected && *expected > limit)) return DownloadCourse::TooLarge;
  if (freeBytes) {
    // A decoded body can outgrow its announced length; nothing is then to come, where a plain
    // subtraction would wrap round.
    const std::uint64_t toCome = expected && *expected > received ? *expected - received : 0;
    // The reserve is tested first so that the unsigned subtraction cannot wrap. With 70 MiB free,
    // 6 MiB may still come.
    if (*freeBytes < kFreeSpaceReserve || *freeBytes - kFreeSpaceReserve < toCome) {
      return DownloadCourse::NoRoom;
    }
  }
  return DownloadCourse::GoOn;
}

namespace {

// The codings the engine's network stack decodes.
constexpr std::array<std::string_view, 5> kDecodedCodings = {"gzip", "x-gzip", "deflate", "br",
                                                             "zstd"};

bool sameLetters(std::string_view a, std::string_view b) {
  // Both ends are given, so lengths must match too: "gz" is not "gzip".
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

BodyEncoding bodyEncoding(std::string_view contentEncoding) {
  BodyEncoding found = BodyEncoding::None;
  while (!contentEncoding.empty()) {
    const auto comma = contentEncoding.find(',');
    const std::string_view coding = trimmed(contentEncoding.substr(0, comma));
    contentEncoding =
        comma == std::string_view::npos ? std::string_view{} : contentEncoding.substr(comma + 1);
    // Empty list items count for nothing: "gzip, , identity" is still Decoded.
    if (coding.empty() || sameLetters(coding, "identity")) continue;
    const bool decoded =
        std::any_of(kDecodedCodings.begin(), kDecodedCodings.end(),
                    [&](std::string_view known) { return sameLetters(coding, known); });
    // One coding the engine does not know and it decodes none of them.
    if (!decoded) return BodyEncoding::AsSent;
    found = BodyEncoding::Decoded;
  }
  return found;
}

bool arrivedWhole(std::uint64_t received, std::optional<std::uint64_t> expected,
                  BodyEncoding encoding) {
  if (!expected) return true;
  if (encoding != BodyEncoding::Decoded) return received >= *expected;
  const std::uint64_t slack = kDecodedSlack + *expected / 1024;
  // For 10240 announced bytes the slack is 522, so 9718 are enough. An announced length within the
  // slack passes with any count, even 0.
  return *expected <= slack || received >= *expected - slack;
}

std::optional<std::uint64_t> progressTotal(std::optional<std::uint64_t> expected,
                                           BodyEncoding encoding) {
  return encoding == BodyEncoding::Decoded ? std::nullopt : expected;
}

bool progressDue(std::uint64_t reported, std::uint64_t received,
                 std::optional<std::uint64_t> expected) {
  if (received <= reported) return false;
  // Under 10 bytes a tenth would be 0 and divide by zero.
  if (expected && *expected >= 10) {
    const std::uint64_t tenth = *expected / 10;
    // The cap ends reports at the tenth step, however far the count runs past the announced
    // length.
    return std::min<std::uint64_t>(received / tenth, 10) >
           std::min<std::uint64_t>(reported / tenth, 10);
  }
  // Multiples crossed count, not distance: 7 MiB to 9 MiB is due.
  return received / kProgressStep > reported / kProgressStep;
}

}  // namespace ruvu::desktop
