#pragma once

#include <cstdint>
#include <optional>

namespace ruvu::desktop {

// What becomes of a download as its data arrives.
enum class DownloadCourse {
  GoOn,
  TooLarge,  // past the size limit, or announced so
  NoRoom,    // the disk would be left (or is) with less than kFreeSpaceReserve
};

// The free space a download never takes: what the rest of the desktop needs to go on.
inline constexpr std::uint64_t kFreeSpaceReserve = std::uint64_t{64} << 20;

// The course of a download that has `received` bytes of an announced `expected` (absent
// when the response did not say), with the size limit `limit` and `freeBytes` left on the
// disk of the download folder (absent when that could not be read; it then stops nothing).
// Too large as soon as either count passes the limit; no room once what is still to come
// would leave less than kFreeSpaceReserve free.
DownloadCourse downloadCourse(std::uint64_t received, std::optional<std::uint64_t> expected,
                              std::uint64_t limit, std::optional<std::uint64_t> freeBytes);

// Whether a finished download arrived whole: not shorter than its announced length. A
// response whose body was encoded for the transfer (gzip, …) says the encoded length,
// which the decoded file need not match, so it is taken as it came.
bool arrivedWhole(std::uint64_t received, std::optional<std::uint64_t> expected, bool encoded);

// Whether a progress report is due at `received` bytes when the last one was at
// `reported`: at each tenth of an announced length, else at each kProgressStep bytes.
inline constexpr std::uint64_t kProgressStep = std::uint64_t{8} << 20;
bool progressDue(std::uint64_t reported, std::uint64_t received,
                 std::optional<std::uint64_t> expected);

// How often the free space is read while data arrives: at each kSpaceCheckStep bytes.
inline constexpr std::uint64_t kSpaceCheckStep = std::uint64_t{4} << 20;

}  // namespace ruvu::desktop
