#pragma once

#include <string>

namespace ruvu::desktop {

inline constexpr const char* kApplicationId = "com.keldanruvu.Ruvu";
inline constexpr const char* kDesktopEntry = "com.keldanruvu.Ruvu";
inline constexpr const char* kApplicationName = "KELDAN Ruvu";

// The absolute path of the program's SVG icon: in share/keldan-ruvu/ of the program's
// prefix when installed, in share/keldan-ruvu/ beside the binary in a build folder, else
// the source tree's data folder.
std::string iconPath();

}  // namespace ruvu::desktop
