#pragma once

namespace ruvu::desktop {

// Opens the desktop's own notification settings panel: GNOME Settings' or KDE System
// Settings', whichever is installed (in that order), or else the desktop's settings
// application (Xfce, Cinnamon, MATE, LXQt). False when none is, or none could be started.
bool openNotificationSettingsPanel();

}  // namespace ruvu::desktop
