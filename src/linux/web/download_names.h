#pragma once

#include <string>
#include <string_view>

namespace ruvu::desktop {

// The file name a download is saved under, from the name the server or the page suggests:
// its last part after any "/" or "\", without control characters or direction marks,
// embeddings, overrides and isolates (which would show it in another order), without leading dots
// and blanks (no hidden file, no "..") and without trailing blanks, at most
// kLongestFileName bytes (cut at a whole UTF-8 character, keeping the extension), and
// "download" when nothing is left.
std::string safeFileName(std::string_view suggested);

// The `n`th other name for `name` when it is taken: "report (1).pdf", "report (2).pdf",
// …; the extension is what follows the last dot, so "archive.tar.gz" gives
// "archive.tar (1).gz", and a name without one gets the number at its end. n = 0 is
// `name` itself.
std::string numberedFileName(std::string_view name, int n);

inline constexpr std::size_t kLongestFileName = 200;

}  // namespace ruvu::desktop
