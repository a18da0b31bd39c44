/*
 * Prepares a JSON answer's text with two scans that do not parse it. One refuses text that is too
 * long or nested too deeply; the other replaces escaped UTF-16 surrogates that lack their partner.
 * Both track whether they are inside a string, since brackets and escapes mean something different
 * there.
 */
#include "checking/answer_text.h"

#include <cstdint>
#include <optional>

namespace ruvu {
namespace {

constexpr std::size_t kEscapeLength = 6;  // \uXXXX

std::optional<int> hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// The UTF-16 unit of the \uXXXX escape that starts at `at`, if one does.
std::optional<std::uint16_t> escapedUnit(std::string_view text, std::size_t at) {
  // The length is tested first, so the reads after it stay inside the text.
  if (at + kEscapeLength > text.size() || text[at] != '\\' || text[at + 1] != 'u') {
    return std::nullopt;
  }
  std::uint16_t unit = 0;
  for (std::size_t i = at + 2; i < at + kEscapeLength; ++i) {
    const auto digit = hexDigit(text[i]);
    if (!digit) return std::nullopt;
    unit = static_cast<std::uint16_t>(unit * 16 + *digit);
  }
  return unit;
}

bool isHighSurrogate(std::uint16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(std::uint16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

bool withinAnswerLimits(std::string_view text) {
  if (text.size() > kMaxAnswerBytes) return false;
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;  // the escaped character neither ends the string nor nests
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // Exactly kMaxAnswerDepth open levels pass; one more is refused.
      if (++depth > kMaxAnswerDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;  // an unbalanced text is the JSON reader's to refuse
    }
  }
  return true;
}

std::string withLoneSurrogatesReplaced(std::string_view text) {
  std::string out;
  // The result never outgrows the input: a replacement has six characters, like the escape it
  // replaces.
  out.reserve(text.size());
  bool inString = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (!inString || c != '\\') {
      if (c == '"') inString = !inString;
      out += c;
      ++i;
      continue;
    }
    const auto unit = escapedUnit(text, i);
    if (!unit || !(isHighSurrogate(*unit) || isLowSurrogate(*unit))) {
      out.append(text.substr(i, 2));  // any other escape, "\\" included, stays whole
      i += 2;
      continue;
    }
    if (isHighSurrogate(*unit)) {
      if (const auto next = escapedUnit(text, i + kEscapeLength); next && isLowSurrogate(*next)) {
        out.append(text.substr(i, 2 * kEscapeLength));
        i += 2 * kEscapeLength;
        continue;
      }
    }
    out += "\\ufffd";
    i += kEscapeLength;
  }
  return out;
}

}  // namespace ruvu
