#pragma once

#include <string>
#include <string_view>

namespace ruvu::desktop {

// The absolute path of the program's SVG icon (<folder name>.svg, the folder name of
// ground/identity.h): in share/<folder name>/ of the program's prefix when installed, in
// share/<folder name>/ beside the binary in a build folder, else the source tree's data
// folder.
std::string iconPath();

// The folder of the program's web process extension (lib/<folder name>/web-extensions/ of
// the program's prefix when installed, the same below the build folder beside the binary),
// as an absolute path without "..", or "" when there is none.
std::string webExtensionFolder();

// The program's icon for its windows (the task switcher, the dock): the PNG renderings of
// the SVG from the hicolor folder beside iconPath()'s folder, loaded without the SVG
// loader (librsvg) ever being mapped; the SVG itself only where no rendering is found.
void setDefaultWindowIcon();

// The absolute path of the program's own sound `name` (sounds/<name>.wav in iconPath()'s
// folder, installed and in a build folder alike), or "" when that file is not there.
std::string soundPath(std::string_view name);

// The folder of the translation catalogues (<lang>/LC_MESSAGES/<folder name>.mo): the
// share/locale/ beside iconPath()'s share folder, installed and in a build folder alike.
std::string localeFolder();

}  // namespace ruvu::desktop
