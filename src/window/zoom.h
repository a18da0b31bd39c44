#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/services.h"

namespace ruvu {

// The settings key of the page's zoom level: a number, 1.0 when absent.
inline constexpr const char* kZoomLevelKey = "zoomLevel";

inline constexpr double kActualSize = 1.0;
inline constexpr double kSmallestZoom = 0.3;
inline constexpr double kLargestZoom = 3.0;

// The zoom level written as `text`, held to [kSmallestZoom, kLargestZoom]; absent for
// anything but one whole finite number (blanks around it allowed).
std::optional<double> parsedZoomLevel(std::string_view text);

// The level stored in `settings`, or kActualSize when it is absent or not a number.
double storedZoomLevel(const platform::SettingsStore& settings);

// The next level up (or down) from `level` on the zoom steps, staying at the ends.
double zoomedIn(double level);
double zoomedOut(double level);

// The level as the settings file keeps it: the shortest text that reads back the same.
std::string zoomLevelText(double level);

}  // namespace ruvu
