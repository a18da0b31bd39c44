#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ruvu {

// The largest answer text read, in bytes, and the deepest nesting of arrays and objects in
// it (the top-level object is level 1).
inline constexpr std::size_t kMaxAnswerBytes = 4 * 1024 * 1024;
inline constexpr int kMaxAnswerDepth = 64;

// Whether `text` is no larger and no deeper than the limits above. One pass over the text,
// without recursion and without building anything, so a hostile answer costs no stack.
bool withinAnswerLimits(std::string_view text);

// `text` with every lone surrogate escape inside a JSON string (a \uD800-\uDBFF not
// followed by a \uDC00-\uDFFF, or a \uDC00-\uDFFF on its own) written as \ufffd instead.
// Everything else, surrogate pairs and an escaped backslash before a "u" included, is
// left as it was. The page's JSON.stringify writes a text cut inside an emoji that way,
// and the JSON reader refuses such escapes.
std::string withLoneSurrogatesReplaced(std::string_view text);

}  // namespace ruvu
