#pragma once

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
  Undo,
  Cut,
  Copy,
  Paste,
  SelectAll,
};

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
