#pragma once

#include <string>

namespace ruvu::desktop {

inline constexpr const char* kApplicationId = "com.keldanruvu.Ruvu";
inline constexpr const char* kDesktopEntry = "com.keldanruvu.Ruvu";
inline constexpr const char* kApplicationName = "KELDAN Ruvu";

// The absolute path of the program's SVG icon: beside an installed program, else the
// source tree's data folder.
std::string iconPath();

}  // namespace ruvu::desktop
