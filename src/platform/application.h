#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/menus.h"
#include "platform/window.h"

namespace ruvu::platform {

enum class ActivationPolicy { Regular = 0, Accessory = 1, Prohibited = 2 };

// The application's lifecycle questions and reports; all on the main thread.
class ApplicationDelegate {
 public:
  ApplicationDelegate() = default;
  ApplicationDelegate(const ApplicationDelegate&) = delete;
  ApplicationDelegate& operator=(const ApplicationDelegate&) = delete;
  virtual ~ApplicationDelegate() = default;

  // Launching has finished; start-up runs here.
  virtual void applicationDidFinishLaunching() = 0;
  // Whether closing the last window ends the program.
  virtual bool applicationShouldTerminateAfterLastWindowClosed() = 0;
  // The program was launched again or its launcher icon clicked.
  virtual bool applicationShouldHandleReopen(bool hasVisibleWindows) = 0;
  // The program is about to exit.
  virtual void applicationWillTerminate() = 0;
  // The program became the active application.
  virtual void applicationDidBecomeActive() = 0;
};

// The application object: event loop, activation, menus, tray item, windows and badge.
class Application {
 public:
  Application() = default;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  virtual ~Application() = default;

  // Makes `delegate` receive the lifecycle calls.
  virtual void setDelegate(std::weak_ptr<ApplicationDelegate> delegate) = 0;
  // Runs the event loop until the program terminates; returns the exit status.
  virtual int run() = 0;
  // Whether this launch asked to start in the tray with the window hidden (at login).
  virtual bool launchedInBackground() const = 0;
  // Sets how the program appears in the task switcher and launcher.
  virtual void setActivationPolicy(ActivationPolicy policy) = 0;
  // Brings the program to the front, ahead of other applications.
  virtual void activateIgnoringOtherApps() = 0;
  // Ends the event loop after telling the delegate.
  virtual void terminate() = 0;
  // Shows `count` as the badge on the launcher icon, or removes the badge when absent.
  virtual void setBadgeCount(std::optional<std::int64_t> count) = 0;

  // Creates an empty menu with an optional title.
  virtual std::unique_ptr<Menu> makeMenu(const std::string& title) = 0;
  // Installs the application's main menu.
  virtual void setMainMenu(std::unique_ptr<Menu> menu) = 0;
  // Creates the tray item.
  virtual std::shared_ptr<StatusItem> makeStatusItem() = 0;
  // Creates the (not yet shown) window with the given content size in points.
  virtual std::shared_ptr<Window> makeWindow(int width, int height) = 0;
};

}  // namespace ruvu::platform
