#pragma once

#include <memory>

#include "platform/application.h"

namespace ruvu {

// The items of the main menu whose title or mark follows the program's state.
struct MainMenuItems {
  std::shared_ptr<platform::MenuItem> notificationItem;
  std::shared_ptr<platform::MenuItem> startAtLoginItem;
  std::shared_ptr<platform::MenuItem> keepNewChatsItem;
};

// Builds the main menu and installs it: the application menu (About KELDAN Ruvu,
// Connection… on ",", the notification switch, Start at Login, checked when
// `startsAtLogin`, Keep New Chats on Screen, checked when `keepsNewChatsOnScreen`, Quit
// KELDAN Ruvu on "q"), whose items send their commands to `target`,
// the Edit menu, whose standard editing commands go to the focused widget, and the View
// menu (Zoom In on "+", Zoom Out on "-", Actual Size on "0"), whose items send their
// commands to `target`.
MainMenuItems installMainMenu(platform::Application& app,
                              const std::weak_ptr<platform::CommandTarget>& target,
                              bool startsAtLogin, bool keepsNewChatsOnScreen = false);

// The tray item and the items of its menu that follow the program's state.
struct TrayItem {
  std::shared_ptr<platform::StatusItem> statusItem;
  std::shared_ptr<platform::MenuItem> deliveryLine;
  std::shared_ptr<platform::MenuItem> notificationItem;
  std::shared_ptr<platform::MenuItem> startAtLoginItem;
  std::shared_ptr<platform::MenuItem> keepNewChatsItem;
};

// Creates the tray item with the program's image and its menu (a line that cannot be
// chosen, saying whether chats arrive, first showing the header's first status text, then
// a separator, Open KELDAN Ruvu, the
// notification switch, checked when `notificationsChecked`, Connection…, Start at Login,
// checked when `startsAtLogin`, Keep New Chats on Screen, checked when
// `keepsNewChatsOnScreen`, Quit KELDAN Ruvu), every item sending its command to
// `target`. The tray menu has no key equivalents.
TrayItem makeTrayItem(platform::Application& app,
                      const std::weak_ptr<platform::CommandTarget>& target,
                      bool notificationsChecked, bool startsAtLogin,
                      bool keepsNewChatsOnScreen = false);

}  // namespace ruvu
