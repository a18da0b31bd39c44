#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ruvu::platform {

// The per-user settings store. Missing keys read as absent or false.
class SettingsStore {
 public:
  SettingsStore() = default;
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;
  virtual ~SettingsStore() = default;

  // The stored text, or absent.
  virtual std::optional<std::string> stringForKey(const std::string& key) const = 0;
  // The stored boolean, false when absent.
  virtual bool boolForKey(const std::string& key) const = 0;
  // Stores a text.
  virtual void setString(const std::string& key, const std::string& value) = 0;
  // Stores a boolean.
  virtual void setBool(const std::string& key, bool value) = 0;
  // Whether a stored file that could not be used as it was has been set aside (what could
  // be read of it kept); true once, false from then on.
  virtual bool takeResetNotice() { return false; }
};

// A repeating timer on the main loop.
class Timer {
 public:
  Timer() = default;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  virtual ~Timer() = default;

  // Starts the ticks on the main loop, in every mode (menus and modal dialogs included).
  virtual void schedule() = 0;
  // Stops the ticks for good.
  virtual void invalidate() = 0;
};

// The main thread's loop: timers and the hand-off of work from other threads.
class RunLoop {
 public:
  RunLoop() = default;
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;
  virtual ~RunLoop() = default;

  // Creates an unscheduled repeating timer that calls `tick` every `interval`.
  virtual std::unique_ptr<Timer> makeRepeatingTimer(std::chrono::milliseconds interval,
                                                    std::function<void()> tick) = 0;
  // Queues `work` to run later on the main thread; callable from any thread.
  virtual void post(std::function<void()> work) = 0;
};

// An opaque token for a held process activity.
class Activity {
 public:
  Activity() = default;
  Activity(const Activity&) = delete;
  Activity& operator=(const Activity&) = delete;
  virtual ~Activity() = default;
};

// Holds the process awake-and-running for background work.
class ProcessInfo {
 public:
  ProcessInfo() = default;
  ProcessInfo(const ProcessInfo&) = delete;
  ProcessInfo& operator=(const ProcessInfo&) = delete;
  virtual ~ProcessInfo() = default;

  // Begins an activity with option bits and a reason; the token ends it.
  virtual std::shared_ptr<Activity> beginActivity(std::uint64_t options,
                                                  const std::string& reason) = 0;
  // Ends the activity of `activity`.
  virtual void endActivity(Activity& activity) = 0;
};

// The desktop around the program: default handlers, settings panels, sleep and wake.
class Workspace {
 public:
  Workspace() = default;
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
  virtual ~Workspace() = default;

  // Hands `url` to the desktop's default handler for its scheme.
  virtual bool openURL(const std::string& url) = 0;
  // Opens the file at `path` with the desktop's default application for its type.
  virtual bool openFile(const std::string& path) = 0;
  // Shows the file at `path` selected in the desktop's file manager (or opens its folder
  // where the file manager cannot select it), without opening the file itself.
  virtual bool revealFile(const std::string& path) = 0;
  // Opens the desktop's notification settings for the program, or else the desktop's
  // settings application; false when the desktop has neither.
  virtual bool openNotificationSettings() = 0;
  // Whether the program starts when the user logs in (the desktop's autostart entry).
  virtual bool startsAtLogin() const = 0;
  // Adds or removes the autostart entry; false when that failed.
  virtual bool setStartsAtLogin(bool on) = 0;
  // Calls `woke` on the main thread each time the system wakes from sleep.
  virtual void observeWake(std::function<void()> woke) = 0;
  // Calls `changed` on the main thread each time the desktop reports the network gone
  // (false) or back (true).
  virtual void observeNetwork(std::function<void(bool available)> changed) = 0;
};

// A modal dialog: a message, an informative text, buttons and an optional text field.
struct AlertSpec {
  std::string message;
  std::string informative;
  std::vector<std::string> buttons;  // empty: the single default "OK"
  struct Field {
    std::string text;
    int width = 0;
    int height = 0;
  };
  std::optional<Field> accessory;
};

inline constexpr int kAlertFirstButton = 1000;

struct AlertResponse {
  int button = 0;         // kAlertFirstButton for the first, +1 for each next; 0 dismissed
  std::string fieldText;  // the accessory field's text when the dialog closed
};

// Runs modal dialogs.
class Alerts {
 public:
  Alerts() = default;
  Alerts(const Alerts&) = delete;
  Alerts& operator=(const Alerts&) = delete;
  virtual ~Alerts() = default;

  // Shows the dialog and returns once it is answered; timers keep firing meanwhile.
  virtual AlertResponse runModal(const AlertSpec& alert) = 0;
};

}  // namespace ruvu::platform
