#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "linux/activation/pending_activation.h"
#include "linux/desktop/launcher_badge.h"
#include "linux/glib/glib_ptr.h"
#include "linux/glib/signals.h"
#include "linux/glib/spaced_calls.h"
#include "platform/application.h"

namespace ruvu::desktop {

class ColorSchemeFollower;
class DesktopMenu;
class DesktopWindow;

// The GtkApplication (one instance per user session): its "startup" finishes launching, a
// later "activate" (the program launched again) asks to reopen, and the windows' focus
// tells when the program becomes active. Reopening asked for over the bus (Activate, the
// entry's "Open") costs at most one reopen per kReopenSpacing however fast it is asked
// (SpacedCalls). A hold keeps it running with every window hidden
// until `terminate`, which SIGTERM and SIGINT also call.
class DesktopApplication final : public platform::Application {
 public:
  DesktopApplication(int argc, char** argv, PendingActivation& activation);
  DesktopApplication(const DesktopApplication&) = delete;
  DesktopApplication& operator=(const DesktopApplication&) = delete;
  ~DesktopApplication() override;

  void setDelegate(std::weak_ptr<platform::ApplicationDelegate> delegate) override;
  int run() override;
  bool launchedInBackground() const override;
  void setActivationPolicy(platform::ActivationPolicy policy) override;
  void activateIgnoringOtherApps() override;
  void terminate() override;
  void setBadgeCount(std::optional<std::int64_t> count) override;

  std::unique_ptr<platform::Menu> makeMenu(const std::string& title) override;
  void setMainMenu(std::unique_ptr<platform::Menu> menu) override;
  std::shared_ptr<platform::StatusItem> makeStatusItem() override;
  std::shared_ptr<platform::Window> makeWindow(int width, int height) override;

  GtkApplication* gtkApplication() const { return application_.get(); }

 private:
  static constexpr const char* kOpenEntryAction = "Open";  // the desktop entry's action
  static constexpr std::chrono::milliseconds kReopenSpacing{250};
  // What the desktop calls to end the program (GNOME's list of background applications).
  static constexpr const char* kQuitAction = "quit";

  void addCommandLineOptions();
  void addEntryActions();
  gint localOptions(GVariantDict* options);
  void platformDataArrived(GVariant* platformData);
  // The handlers of the application's signals.
  void startUp();
  void activated();
  // Brings the program forward as a second launch does (at most once per kReopenSpacing).
  void reopen();
  void reopenNow();
  void shutDown();
  void windowAdded(GtkWindow* window);
  void windowRemoved(GtkWindow* window);
  // A window of the program gained or lost the focus (null: a window went away).
  void focusChanged(GtkWindow* window);

  void becameActive();
  bool anyWindowActive() const;
  bool hasVisibleWindows() const;
  void answerDialogs();
  std::vector<std::shared_ptr<DesktopWindow>> liveWindows();

  int argc_;
  char** argv_;
  PendingActivation& activation_;
  GObjectPtr<GtkApplication> application_;
  std::weak_ptr<platform::ApplicationDelegate> delegate_;
  platform::ActivationPolicy policy_ = platform::ActivationPolicy::Regular;
  LauncherBadge badge_;
  // The desktop's light or dark preference, followed from start-up on.
  std::shared_ptr<ColorSchemeFollower> colorScheme_;
  std::unique_ptr<DesktopMenu> mainMenu_;
  std::vector<std::weak_ptr<DesktopWindow>> windows_;
  std::map<GtkWindow*, SignalConnection> focusWatches_;
  SpacedCalls reopens_{kReopenSpacing};
  bool activatedOnce_ = false;
  bool active_ = false;
  bool terminating_ = false;
  bool background_ = false;
  ScopedSource activeReport_;
  ScopedSource inactiveCheck_;
  ScopedSource sigterm_;
  ScopedSource sigint_;
  SignalConnection startup_;
  SignalConnection activate_;
  SignalConnection shutdown_;
  SignalConnection windowAdded_;
  SignalConnection windowRemoved_;
  SignalConnection localOptions_;
  GObjectPtr<GSimpleAction> openAction_;
  SignalConnection openActivated_;
  GObjectPtr<GSimpleAction> quitAction_;
  SignalConnection quitActivated_;
  ScopedSource quitRequest_;
};

}  // namespace ruvu::desktop
