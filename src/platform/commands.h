#pragma once

#include <string_view>

namespace ruvu::platform {

// Every command a menu item or button can send. The last five are the standard
// editing commands: items carrying them have no target, and the platform sends them
// to whichever widget has the keyboard focus.
enum class Command {
  About,
  Connection,
  ToggleNotifications,
  EnableNotifications,
  Quit,
  ShowInbox,
  TestAlert,
  StartAtLogin,
  KeepNewChatsOnScreen,
  // The sound of each kind of event, one command per choice.
  NewChatSoundDesktop,
  NewChatSoundChime,
  NewChatSoundKnock,
  NewChatSoundDrop,
  NewChatSoundNone,
  NewTicketSoundDesktop,
  NewTicketSoundChime,
  NewTicketSoundKnock,
  NewTicketSoundDrop,
  NewTicketSoundNone,
  ReplySoundDesktop,
  ReplySoundChime,
  ReplySoundKnock,
  ReplySoundDrop,
  ReplySoundNone,
  ZoomIn,
  ZoomOut,
  ActualSize,
  Undo,
  Cut,
  Copy,
  Paste,
  SelectAll,
};

// The command's name as written above, for logs and test output.
constexpr std::string_view commandName(Command command) {
  switch (command) {
    case Command::About:
      return "About";
    case Command::Connection:
      return "Connection";
    case Command::ToggleNotifications:
      return "ToggleNotifications";
    case Command::EnableNotifications:
      return "EnableNotifications";
    case Command::Quit:
      return "Quit";
    case Command::ShowInbox:
      return "ShowInbox";
    case Command::TestAlert:
      return "TestAlert";
    case Command::StartAtLogin:
      return "StartAtLogin";
    case Command::KeepNewChatsOnScreen:
      return "KeepNewChatsOnScreen";
    case Command::NewChatSoundDesktop:
      return "NewChatSoundDesktop";
    case Command::NewChatSoundChime:
      return "NewChatSoundChime";
    case Command::NewChatSoundKnock:
      return "NewChatSoundKnock";
    case Command::NewChatSoundDrop:
      return "NewChatSoundDrop";
    case Command::NewChatSoundNone:
      return "NewChatSoundNone";
    case Command::NewTicketSoundDesktop:
      return "NewTicketSoundDesktop";
    case Command::NewTicketSoundChime:
      return "NewTicketSoundChime";
    case Command::NewTicketSoundKnock:
      return "NewTicketSoundKnock";
    case Command::NewTicketSoundDrop:
      return "NewTicketSoundDrop";
    case Command::NewTicketSoundNone:
      return "NewTicketSoundNone";
    case Command::ReplySoundDesktop:
      return "ReplySoundDesktop";
    case Command::ReplySoundChime:
      return "ReplySoundChime";
    case Command::ReplySoundKnock:
      return "ReplySoundKnock";
    case Command::ReplySoundDrop:
      return "ReplySoundDrop";
    case Command::ReplySoundNone:
      return "ReplySoundNone";
    case Command::ZoomIn:
      return "ZoomIn";
    case Command::ZoomOut:
      return "ZoomOut";
    case Command::ActualSize:
      return "ActualSize";
    case Command::Undo:
      return "Undo";
    case Command::Cut:
      return "Cut";
    case Command::Copy:
      return "Copy";
    case Command::Paste:
      return "Paste";
    case Command::SelectAll:
      return "SelectAll";
  }
  return "?";
}

// Receives the commands of menu items and buttons whose target it is.
class CommandTarget {
 public:
  CommandTarget() = default;
  CommandTarget(const CommandTarget&) = delete;
  CommandTarget& operator=(const CommandTarget&) = delete;
  virtual ~CommandTarget() = default;

  // Runs the command; called on the main thread.
  virtual void perform(Command command) = 0;
};

}  // namespace ruvu::platform
