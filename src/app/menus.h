#pragma once

#include <array>
#include <memory>
#include <optional>
#include <utility>

#include "alerts/event_sounds.h"
#include "platform/application.h"

namespace ruvu {

// The items of the Sounds submenu: a group per kind of event (in the order of kEventKinds),
// an item per choice (in the order of kSoundChoices).
using SoundItems = std::array<std::array<std::shared_ptr<platform::MenuItem>, kSoundChoices.size()>,
                              kEventKinds.size()>;
// The sound chosen for each kind, in the order of kEventKinds.
using ChosenSounds = std::array<platform::Sound, kEventKinds.size()>;
inline constexpr ChosenSounds kDefaultSounds = {platform::Sound::Desktop, platform::Sound::Desktop,
                                                platform::Sound::Desktop};

// The choice a command of the Sounds menu makes (absent for any other command).
std::optional<std::pair<EventKind, platform::Sound>> soundChoiceOf(platform::Command command);

// The items of the main menu whose title or mark follows the program's state.
struct MainMenuItems {
  std::shared_ptr<platform::MenuItem> notificationItem;
  std::shared_ptr<platform::MenuItem> startAtLoginItem;
  std::shared_ptr<platform::MenuItem> keepNewChatsItem;
  SoundItems soundItems;
};

// Builds the main menu and installs it: the application menu (About KELDAN Ruvu,
// Connection… on ",", the notification switch, Start at Login, checked when
// `startsAtLogin`, Keep New Chats on Screen, checked when `keepsNewChatsOnScreen`,
// Sounds (under each kind of event, its heading and one radio item per choice, the one in
// `sounds` marked), Quit KELDAN Ruvu on "q"), whose items send their commands to `target`,
// the Edit menu, whose standard editing commands go to the focused widget, and the View
// menu (Zoom In on "+", Zoom Out on "-", Actual Size on "0"), whose items send their
// commands to `target`.
MainMenuItems installMainMenu(platform::Application& app,
                              const std::weak_ptr<platform::CommandTarget>& target,
                              bool startsAtLogin, bool keepsNewChatsOnScreen = false,
                              const ChosenSounds& sounds = kDefaultSounds);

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
