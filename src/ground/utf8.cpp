/*
 * Converts between UTF-8 bytes and code points. Decoding reads to the end whatever the input, so
 * only well-formed text comes back unchanged after encoding. Encoding picks the byte count from
 * the size of the point alone and does not check for surrogates or values above U+10FFFF.
 */
#include "ground/utf8.h"

namespace ruvu {

std::u32string decodeUtf8(std::string_view text) {
  constexpr char32_t kReplacement = U'\uFFFD';
  std::u32string out;
  // Each point uses up at least one byte, so the byte count is an upper bound.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out += lead;
      ++i;
      continue;
    }
    std::size_t length = 0;
    char32_t point = 0;
    unsigned char low = 0x80;  // the range of the second byte
    unsigned char high = 0xBF;
    // C0 and C1 could only begin overlong forms of ASCII, so they fall to the last branch with
    // stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      point = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;   // no overlong forms
      if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      point = lead & 0x07;
      if (lead == 0xF0) low = 0x90;   // no overlong forms
      if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t taken = 1;
    for (; taken < length && i + taken < text.size(); ++taken) {
      const auto next = static_cast<unsigned char>(text[i + taken]);
      // The byte that fails is not consumed: in E2 82 41 the first two become one U+FFFD and 41 is
      // then read as "A".
      if (next < (taken == 1 ? low : 0x80) || next > (taken == 1 ? high : 0xBF)) break;
      point = (point << 6) | (next & 0x3F);
    }
    out += taken == length ? point : kReplacement;
    i += taken;
  }
  return out;
}

void appendUtf8(std::string& out, char32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    // U+20AC becomes E2 82 AC: the top 4 bits, then 6, then 6.
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

std::string encodeUtf8(std::u32string_view points) {
  std::string out;
  for (const auto point : points) appendUtf8(out, point);
  return out;
}

}  // namespace ruvu
