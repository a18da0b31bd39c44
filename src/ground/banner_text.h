#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ruvu {

// The longest notification title and body, in Unicode code points.
inline constexpr std::size_t kTitleLimit = 200;
inline constexpr std::size_t kBodyLimit = 1000;

// One piece of a notification text: a fixed text of the program, or a run that the desk
// supplied (a business name, a customer's name, a subject).
struct BannerPart {
  std::string text;
  bool supplied = false;
};

// Joins `parts` into one text of at most `limit` code points.
// - Every part is read as UTF-8, each invalid sequence becoming U+FFFD, and loses its
//   control characters (C0 but the line feed, DEL, C1).
// - Each line of a supplied run is wrapped in FSI (U+2068) ... PDI (U+2069), so that
//   direction controls in it cannot reorder the rest of the text; a PDI without its own
//   isolate initiator in the line, and an initiator without its PDI, are dropped so the
//   closing PDI is the one that ends the isolate. Fixed parts are never wrapped.
// - A text over the limit is cut at a code point, between whole isolates or inside one
//   that is then closed, and ends with "…" (U+2026).
std::string bannerText(const std::vector<BannerPart>& parts, std::size_t limit);

}  // namespace ruvu
