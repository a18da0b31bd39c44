#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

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

// How a response's body was encoded for the transfer (its Content-Encoding), as far as the
// received byte count is concerned.
enum class BodyEncoding {
  None,     // no encoding, or "identity": the bytes saved are the bytes sent
  Decoded,  // only codings the engine decodes (gzip, deflate, br, …): the file is the decoded
            // body, and the announced length is of the encoded one
  AsSent,   // a coding the engine does not know: it saves the body as it was sent
};
BodyEncoding bodyEncoding(std::string_view contentEncoding);

// Whether a finished download arrived whole. The engine takes a connection that closes
// early for the end of the body, so the count decides: with no encoding, or one saved as
// it was sent, not shorter than the announced length. A decoded body is never much
// shorter than its encoding: these formats add at most a header and a few bytes per block
// to data they cannot compress, so one that decoded to less than the announced length
// less kDecodedSlack (and a 1024th of it) was cut short. (A cut in a well-compressed
// stream still decodes to more than that; its sizes cannot tell it.)
inline constexpr std::uint64_t kDecodedSlack = 512;
bool arrivedWhole(std::uint64_t received, std::optional<std::uint64_t> expected,
                  BodyEncoding encoding);

// The total a download's progress is told against: the announced length, but for a
// decoded body, whose decoded size nobody announced (absent: so much so far).
std::optional<std::uint64_t> progressTotal(std::optional<std::uint64_t> expected,
                                           BodyEncoding encoding);

// Whether a progress report is due at `received` bytes when the last one was at
// `reported`: at each tenth of an announced length, else at each kProgressStep bytes.
inline constexpr std::uint64_t kProgressStep = std::uint64_t{8} << 20;
bool progressDue(std::uint64_t reported, std::uint64_t received,
                 std::optional<std::uint64_t> expected);

// How often the free space is read while data arrives: at each kSpaceCheckStep bytes.
inline constexpr std::uint64_t kSpaceCheckStep = std::uint64_t{4} << 20;

}  // namespace ruvu::desktop
