#pragma once

#include <string>
#include <string_view>

namespace ruvu::desktop {

// The absolute path of the program's SVG icon (<folder name>.svg, the folder name of
// ground/identity.h): in share/<folder name>/ of the program's prefix when installed, in
// share/<folder name>/ beside the binary in a build folder, else the source tree's data
// folder.
std::string iconPath();

// The folder of the program's web process extension, as a real path, or "" when there is
// none to trust: webExtensionFolderFor the running binary and the configured prefix.
std::string webExtensionFolder();

// The folder the engine may load the extension of the program at `binary` (a real path)
// from, every module in it: lib/<folder name>/web-extensions/ below `installPrefix` when
// the binary is the installed one (it lies in `installBinFolder`); below `buildFolder` when
// the binary lies anywhere inside that build folder (the program, its test drivers and
// tools); below the parent of a folder named as `installBinFolder` is (an installed tree
// moved elsewhere); else below the binary's own folder (a copy of a build folder). Never a
// folder
// above the program's own, which anyone who can write there could fill. The folder, each
// folder from the program's own down to it and each entry in it must belong to this user
// or to root and be writable by nobody else, and the entries must be regular files;
// otherwise, and when there is no such folder, "" (with a warning that says why).
std::string webExtensionFolderFor(const std::string& binary, const std::string& buildFolder,
                                  const std::string& installPrefix,
                                  const std::string& installBinFolder);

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
