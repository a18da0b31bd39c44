#pragma once

#include <string>
#include <string_view>

namespace ruvu {

// The code points of `text`, each maximal ill-formed subsequence read as one U+FFFD.
std::u32string decodeUtf8(std::string_view text);
// Appends `point` to `out` in UTF-8.
void appendUtf8(std::string& out, char32_t point);
// `points` in UTF-8.
std::string encodeUtf8(std::u32string_view points);

}  // namespace ruvu
