/*
 * Converts the page's zoom level to and from its settings text and steps it along a fixed list.
 * Reading and writing both use charconv, so the decimal point does not change with the locale.
 */
#include "window/zoom.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace ruvu {
namespace {

// The levels Zoom In and Zoom Out step through, as a browser's.
constexpr std::array<double, 13> kZoomSteps = {0.3,  0.5, 0.67, 0.8, 0.9, 1.0, 1.1,
                                               1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
// Levels closer than this are the same step (a stored 1.1 may read back a hair off).
constexpr double kSameStep = 0.001;

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

std::optional<double> parsedZoomLevel(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  double level = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), level, std::chars_format::general);
  // from_chars stops at the first character it cannot use, so "1.5x" is caught by `end`. It also
  // accepts "inf" and "nan", which isfinite() turns away before the clamp.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(level)) {
    return std::nullopt;
  }
  return std::clamp(level, kSmallestZoom, kLargestZoom);
}

double storedZoomLevel(const platform::SettingsStore& settings) {
  const auto text = settings.stringForKey(kZoomLevelKey);
  if (!text) return kActualSize;
  return parsedZoomLevel(*text).value_or(kActualSize);
}

double zoomedIn(double level) {
  for (const double step : kZoomSteps) {
    // A level of 1.0995 already counts as 1.1, since 1.1 is not above 1.1005, and goes on to 1.25.
    // A level between steps, such as 1.2, also goes to 1.25.
    if (step > level + kSameStep) return step;
  }
  return kZoomSteps.back();
}

double zoomedOut(double level) {
  for (auto it = kZoomSteps.rbegin(); it != kZoomSteps.rend(); ++it) {
    if (*it < level - kSameStep) return *it;
  }
  return kZoomSteps.front();
}

std::string zoomLevelText(double level) {
  std::array<char, 32> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), level);
  if (error != std::errc()) return "1";
  return {buffer.data(), end};
}

}  // namespace ruvu
