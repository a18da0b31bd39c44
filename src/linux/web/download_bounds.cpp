/*
 * Stateless arithmetic that decides whether a download goes on, is complete or is due a report;
 * the caller keeps the byte counts between calls.
 */
#include "linux/web/download_bounds.h"

#include <algorithm>

namespace ruvu::desktop {

DownloadCourse downloadCourse(std::uint64_t received, std::optional<std::uint64_t> expected,
                              std::uint64_t limit, std::optional<std::uint64_t> freeBytes) {
  if (received > limit || (expected && *expected > limit)) return DownloadCourse::TooLarge;
  if (freeBytes) {
    const std::uint64_t toCome = expected && *expected > received ? *expected - received : 0;
    // The reserve is tested first so the unsigned subtraction cannot wrap. With 100 MiB free, 36
    // MiB to come still fits.
    if (*freeBytes < kFreeSpaceReserve || *freeBytes - kFreeSpaceReserve < toCome) {
      return DownloadCourse::NoRoom;
    }
  }
  return DownloadCourse::GoOn;
}

bool arrivedWhole(std::uint64_t received, std::optional<std::uint64_t> expected, bool encoded) {
  return encoded || !expected || received >= *expected;
}

bool progressDue(std::uint64_t reported, std::uint64_t received,
                 std::optional<std::uint64_t> expected) {
  if (received <= reported) return false;
  // Below 10 bytes a tenth would round to zero and be divided by.
  if (expected && *expected >= 10) {
    const std::uint64_t tenth = *expected / 10;
    // Rounding can give more than ten steps: for 25 bytes a tenth is 2, and 24 / 2 = 12, capped at
    // 10.
    return std::min<std::uint64_t>(received / tenth, 10) >
           std::min<std::uint64_t>(reported / tenth, 10);
  }
  return received / kProgressStep > reported / kProgressStep;
}

}  // namespace ruvu::desktop
