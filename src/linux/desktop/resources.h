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

// The program's icon for its windows (the task switcher, the dock): the PNG renderings of
// the SVG from the hicolor folder beside iconPath()'s folder, loaded without the SVG
// loader (librsvg) ever being mapped; the SVG itself only where no rendering is found.
void setDefaultWindowIcon();

}  // namespace ruvu::desktop
