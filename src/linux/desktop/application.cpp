#include "linux/desktop/application.h"

#include <glib-unix.h>

#include <csignal>
#include <utility>

#include "linux/glib/callbacks.h"
#include "linux/desktop/menus.h"
#include "linux/desktop/window.h"
#include "linux/desktop/resources.h"
#include "linux/desktop/tray_item.h"
#include "linux/glib/toolkit_quirks.h"

namespace ruvu::desktop {

namespace {

// Focus moving between two windows of the program (the desk window and one of its
// dialogs) passes through a moment with neither active; only a longer gap means another
// application has the focus.
constexpr guint kFocusSettleMilliseconds = 250;

}  // namespace

DesktopApplication::DesktopApplication(int argc, char** argv, PendingActivation& activation)
    : argc_(argc), argv_(argv), activation_(activation) {
  // The X11 window class and the Wayland app id then match the desktop file.
  g_set_prgname(kDesktopEntry);
  g_set_application_name(kApplicationName);
  application_ = GObjectPtr<GtkApplication>::adopt(
      gtk_application_new(kApplicationId, quirks::kApplicationFlags));
  GtkApplication* app = application_.get();
  startup_ = SignalConnection(app, g_signal_connect(app, "startup", G_CALLBACK(onStartup), this));
  activate_ =
      SignalConnection(app, g_signal_connect(app, "activate", G_CALLBACK(onActivate), this));
  shutdown_ =
      SignalConnection(app, g_signal_connect(app, "shutdown", G_CALLBACK(onShutdown), this));
  windowAdded_ =
      SignalConnection(app, g_signal_connect(app, "window-added", G_CALLBACK(onWindowAdded), this));
  windowRemoved_ = SignalConnection(
      app, g_signal_connect(app, "window-removed", G_CALLBACK(onWindowRemoved), this));
}

DesktopApplication::~DesktopApplication() = default;

void DesktopApplication::setDelegate(std::weak_ptr<platform::ApplicationDelegate> delegate) {
  delegate_ = std::move(delegate);
}

int DesktopApplication::run() {
  return g_application_run(G_APPLICATION(application_.get()), argc_, argv_);
}

void DesktopApplication::setActivationPolicy(platform::ActivationPolicy policy) {
  policy_ = policy;
  for (const auto& window : liveWindows()) {
    window->setListed(policy_ == platform::ActivationPolicy::Regular);
  }
}

void DesktopApplication::activateIgnoringOtherApps() {
  for (const auto& window : liveWindows()) {
    if (gtk_widget_get_visible(GTK_WIDGET(window->gtkWindow()))) window->makeKeyAndOrderFront();
  }
  becameActive();
}

void DesktopApplication::terminate() {
  if (terminating_) return;
  terminating_ = true;
  guarded([&] {
    if (const auto delegate = delegate_.lock()) delegate->applicationWillTerminate();
  });
  answerDialogs();
  g_application_quit(G_APPLICATION(application_.get()));
}

void DesktopApplication::setBadgeLabel(const std::optional<std::string>& label) {
  badge_.setLabel(label);
}

std::unique_ptr<platform::Menu> DesktopApplication::makeMenu(const std::string& title) {
  return std::make_unique<DesktopMenu>(title);
}

void DesktopApplication::setMainMenu(std::unique_ptr<platform::Menu> menu) {
  auto mainMenu = desktopMenu(std::move(menu));
  if (!mainMenu) return;
  mainMenu_ = std::move(mainMenu);
  for (const auto& window : liveWindows()) window->attachMenuBar(*mainMenu_);
}

std::shared_ptr<platform::StatusItem> DesktopApplication::makeStatusItem() {
  return std::make_shared<TrayStatusItem>();
}

std::shared_ptr<platform::Window> DesktopApplication::makeWindow(int width, int height) {
  auto window = std::make_shared<DesktopWindow>(application_.get(), width, height, activation_);
  window->setListed(policy_ == platform::ActivationPolicy::Regular);
  if (mainMenu_) window->attachMenuBar(*mainMenu_);
  windows_.push_back(window);
  return window;
}

std::vector<std::shared_ptr<DesktopWindow>> DesktopApplication::liveWindows() {
  std::vector<std::shared_ptr<DesktopWindow>> live;
  std::erase_if(windows_, [](const auto& window) { return window.expired(); });
  for (const auto& window : windows_) {
    if (auto strong = window.lock()) live.push_back(std::move(strong));
  }
  return live;
}

// Reports the program as active once per change from inactive, always from the main loop
// rather than from inside the caller.
void DesktopApplication::becameActive() {
  inactiveCheck_.remove();
  if (active_) return;
  active_ = true;
  activeReport_ = ScopedSource(g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer self) -> gboolean {
        auto* application = static_cast<DesktopApplication*>(self);
        application->activeReport_.release();
        guarded([&] {
          if (const auto delegate = application->delegate_.lock()) {
            delegate->applicationDidBecomeActive();
          }
        });
        return G_SOURCE_REMOVE;
      },
      this, nullptr));
}

bool DesktopApplication::anyWindowActive() const {
  for (GList* item = gtk_application_get_windows(application_.get()); item != nullptr;
       item = item->next) {
    if (gtk_window_is_active(GTK_WINDOW(item->data))) return true;
  }
  return false;
}

bool DesktopApplication::hasVisibleWindows() const {
  for (GList* item = gtk_application_get_windows(application_.get()); item != nullptr;
       item = item->next) {
    if (gtk_widget_get_visible(GTK_WIDGET(item->data))) return true;
  }
  return false;
}

// Ends every modal dialog of the program with "dismissed", so that quitting is not held
// up by a dialog's own loop.
void DesktopApplication::answerDialogs() {
  std::vector<GObjectPtr<GtkDialog>> dialogs;
  for (GList* item = gtk_application_get_windows(application_.get()); item != nullptr;
       item = item->next) {
    if (GTK_IS_DIALOG(item->data)) {
      dialogs.push_back(GObjectPtr<GtkDialog>::retain(GTK_DIALOG(item->data)));
    }
  }
  for (const auto& dialog : dialogs) gtk_dialog_response(dialog.get(), GTK_RESPONSE_DELETE_EVENT);
}

void DesktopApplication::onStartup(GApplication* application, gpointer self) {
  auto* app = static_cast<DesktopApplication*>(self);
  // Kept running with every window hidden, until `terminate`.
  g_application_hold(application);
  app->sigterm_ = ScopedSource(g_unix_signal_add(SIGTERM, onTerminationSignal, self));
  app->sigint_ = ScopedSource(g_unix_signal_add(SIGINT, onTerminationSignal, self));
  guarded([&] {
    // The program's icon for its windows in the task switcher and the dock.
    gtk_window_set_default_icon_from_file(iconPath().c_str(), nullptr);
    if (const auto delegate = app->delegate_.lock()) delegate->applicationDidFinishLaunching();
  });
}

void DesktopApplication::onActivate(GApplication*, gpointer self) {
  auto* app = static_cast<DesktopApplication*>(self);
  // The first activation belongs to this very launch, which "startup" has handled.
  if (!std::exchange(app->activatedOnce_, true)) return;
  guarded([&] {
    if (const auto delegate = app->delegate_.lock()) {
      delegate->applicationShouldHandleReopen(app->hasVisibleWindows());
    }
  });
}

void DesktopApplication::onShutdown(GApplication*, gpointer self) {
  auto* app = static_cast<DesktopApplication*>(self);
  app->sigterm_.remove();
  app->sigint_.remove();
  if (std::exchange(app->terminating_, true)) return;
  // Ended without `terminate` (the session going away): the delegate still hears of it.
  guarded([&] {
    if (const auto delegate = app->delegate_.lock()) delegate->applicationWillTerminate();
  });
}

void DesktopApplication::onWindowAdded(GtkApplication*, GtkWindow* window, gpointer self) {
  guarded([&] {
    auto* app = static_cast<DesktopApplication*>(self);
    app->focusWatches_.insert_or_assign(
        window, SignalConnection(window, g_signal_connect(window, "notify::is-active",
                                                          G_CALLBACK(onIsActive), self)));
  });
}

void DesktopApplication::onWindowRemoved(GtkApplication*, GtkWindow* window, gpointer self) {
  auto* app = static_cast<DesktopApplication*>(self);
  app->focusWatches_.erase(window);
  if (!app->anyWindowActive() && app->active_) {
    // The window that had the focus went away; see whether another of ours takes it.
    onIsActive(nullptr, nullptr, self);
  }
}

void DesktopApplication::onIsActive(GObject* window, GParamSpec*, gpointer self) {
  auto* app = static_cast<DesktopApplication*>(self);
  if (window != nullptr && gtk_window_is_active(GTK_WINDOW(window))) {
    app->becameActive();
    return;
  }
  app->inactiveCheck_ = ScopedSource(g_timeout_add_full(
      G_PRIORITY_DEFAULT, kFocusSettleMilliseconds,
      [](gpointer data) -> gboolean {
        auto* application = static_cast<DesktopApplication*>(data);
        application->inactiveCheck_.release();
        if (!application->anyWindowActive()) application->active_ = false;
        return G_SOURCE_REMOVE;
      },
      self, nullptr));
}

gboolean DesktopApplication::onTerminationSignal(gpointer self) {
  guarded([&] { static_cast<DesktopApplication*>(self)->terminate(); });
  return G_SOURCE_CONTINUE;
}

}  // namespace ruvu::desktop
