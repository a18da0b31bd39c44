#pragma once

namespace ruvu::platform {

// The images the program shows, by what they stand for; each platform draws them with
// icons of its own (the program's icon, or one of the desktop's icon theme).

// The tray item's image.
enum class TrayImage { ProgramIcon };

// The images of the header bar's image buttons.
enum class HeaderImage { ConnectionSettings };

}  // namespace ruvu::platform
