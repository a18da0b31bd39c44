#include "linux/desktop/application.h"

#include <chrono>
#include <csignal>
#include <utility>

#include "ground/identity.h"
#include "ground/texts.h"
#include "linux/desktop/color_scheme.h"
#include "linux/desktop/menus.h"
#include "linux/desktop/resources.h"
#include "linux/desktop/tray_item.h"
#include "linux/desktop/window.h"
#include "linux/glib/callbacks.h"
#include "linux/glib/emitting_application.h"
#include "linux/glib/sources.h"
#include "linux/glib/toolkit_quirks.h"

namespace ruvu::desktop {

namespace {

// Focus moving between two windows of the program (the desk window and one of its
// dialogs) passes through a moment with neither active; only a longer gap means another
// application has the focus.
constexpr std::chrono::milliseconds kFocusSettle{250};
// How long the desktop may take to give the focus the program asked for. A desktop that
// refuses it (GNOME Shell 43 without an activation token leaves the window behind) would
// otherwise leave the program taken for active, and the agent's own switch to the window
// later would not be heard.
constexpr std::chrono::seconds kActivationGrace{5};

}  // namespace

DesktopApplication::DesktopApplication(int argc, char** argv, PendingActivation& activation)
    : argc_(argc), argv_(argv), activation_(activation) {
  // The X11 window class and the Wayland app id then match the desktop file.
  g_set_prgname(identity::kDesktopEntry);
  g_set_application_name(identity::kProgramName);
  application_ = makeEmittingApplication(
      identity::kApplicationId, quirks::kApplicationFlags,
      [this](GVariant* platformData) { platformDataArrived(platformData); });
  GtkApplication* app = application_.get();
  startup_ = connectSignal(app, "startup", [this](GApplication*) { startUp(); });
  activate_ = connectSignal(app, "activate", [this](GApplication*) { activated(); });
  shutdown_ = connectSignal(app, "shutdown", [this](GApplication*) { shutDown(); });
  windowAdded_ = connectSignal(app, "window-added",
                               [this](GtkApplication*, GtkWindow* window) { windowAdded(window); });
  windowRemoved_ = connectSignal(
      app, "window-removed", [this](GtkApplication*, GtkWindow* window) { windowRemoved(window); });
  addCommandLineOptions();
  addEntryActions();
}

// The desktop entry is DBusActivatable, so a launcher runs its action "Open" as the
// application action of that name (ActivateAction on the bus) rather than by its Exec
// line: it does what a second launch does.
void DesktopApplication::addEntryActions() {
  openAction_ = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(kOpenEntryAction, nullptr));
  openActivated_ =
      connectSignal(openAction_.get(), "activate", [this](GSimpleAction*, GVariant*) { reopen(); });
  g_action_map_add_action(G_ACTION_MAP(application_.get()), G_ACTION(openAction_.get()));
  // Quitting from outside runs from the main loop, as Ctrl+Q does, never inside the call.
  quitAction_ = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(kQuitAction, nullptr));
  quitActivated_ = connectSignal(quitAction_.get(), "activate", [this](GSimpleAction*, GVariant*) {
    quitRequest_ = whenIdle([this] { terminate(); });
  });
  g_action_map_add_action(G_ACTION_MAP(application_.get()), G_ACTION(quitAction_.get()));
}

// --background and --version; GApplication adds --help and reads them all.
void DesktopApplication::addCommandLineOptions() {
  GApplication* app = G_APPLICATION(application_.get());
  g_application_add_main_option(app, "background", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE,
                                texts::kBackgroundOption.c_str(), nullptr);
  g_application_add_main_option(app, "version", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE,
                                texts::kVersionOption.c_str(), nullptr);
  g_application_set_option_context_summary(app, texts::kCommandLineSummary.c_str());
  localOptions_ = connectSignalOr(
      app, "handle-local-options", gint{1},
      [this](GApplication*, GVariantDict* options) -> gint { return localOptions(options); });
}

// Runs in the launching process before anything is registered: -1 goes on to start (or,
// with the program already running, to reopen it), any other value exits with it.
gint DesktopApplication::localOptions(GVariantDict* options) {
  if (g_variant_dict_contains(options, "version") != FALSE) {
    g_print("%s\n", texts::versionLine().c_str());
    return 0;
  }
  GApplication* app = G_APPLICATION(application_.get());
  // Started by the bus (D-Bus activation, --gapplication-service) for whatever a desktop
  // service asks next (a notification's click, a launcher's activation): it comes up as a
  // background start does, and no activation of its own follows, so the first one that
  // arrives is the caller's.
  if ((g_application_get_flags(app) & G_APPLICATION_IS_SERVICE) != 0) {
    background_ = true;
    activatedOnce_ = true;
    return -1;
  }
  background_ = g_variant_dict_contains(options, "background") != FALSE;
  if (!background_) return -1;
  // Started at login with the program already running: nothing to bring forward.
  GErrorSlot error;
  if (g_application_register(app, nullptr, error.out()) == FALSE) return 1;
  return g_application_get_is_remote(app) != FALSE ? 0 : -1;
}

DesktopApplication::~DesktopApplication() = default;

// The activation token of whatever asked over the bus (a second launch, a click on a
// notification in the shell, a launcher): the window takes it the next time it comes
// forward. Wayland's token first, else the X11 startup id.
void DesktopApplication::platformDataArrived(GVariant* platformData) {
  if (platformData == nullptr || !g_variant_is_of_type(platformData, G_VARIANT_TYPE_VARDICT)) {
    return;
  }
  for (const char* key : {"activation-token", "desktop-startup-id"}) {
    const gchar* token = nullptr;
    if (g_variant_lookup(platformData, key, "&s", &token) != FALSE && token != nullptr &&
        *token != '\0') {
      activation_.set(token);
      return;
    }
  }
}

void DesktopApplication::setDelegate(std::weak_ptr<platform::ApplicationDelegate> delegate) {
  delegate_ = std::move(delegate);
}

bool DesktopApplication::launchedInBackground() const {
  return background_;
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
  if (anyWindowActive()) return;
  // Active at once, as asked; a focus the desktop gives within the grace is the same
  // activation (becameActive removes this check), none means the desktop refused it.
  inactiveCheck_ = afterDelay(kActivationGrace, [this] {
    if (!anyWindowActive()) active_ = false;
  });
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

void DesktopApplication::setBadgeCount(std::optional<std::int64_t> count) {
  badge_.setCount(count);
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
  // A click on the item brings the window up as a second launch does. The item goes with
  // the controller, before the application that made it.
  return std::make_shared<TrayStatusItem>([this] { reopen(); }, activation_);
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
  activeReport_ = whenIdle([this] {
    if (const auto delegate = delegate_.lock()) delegate->applicationDidBecomeActive();
  });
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

void DesktopApplication::startUp() {
  // Kept running with every window hidden, until `terminate`.
  g_application_hold(G_APPLICATION(application_.get()));
  sigterm_ = onUnixSignal(SIGTERM, [this] { terminate(); });
  sigint_ = onUnixSignal(SIGINT, [this] { terminate(); });
  // The program's icon for its windows in the task switcher and the dock.
  setDefaultWindowIcon();
  colorScheme_ = ColorSchemeFollower::start();
  if (const auto delegate = delegate_.lock()) delegate->applicationDidFinishLaunching();
}

void DesktopApplication::activated() {
  // The first activation belongs to this very launch, which "startup" has handled.
  if (!std::exchange(activatedOnce_, true)) return;
  reopen();
}

void DesktopApplication::reopen() {
  reopens_.call([this] { reopenNow(); });
}

void DesktopApplication::reopenNow() {
  if (const auto delegate = delegate_.lock()) {
    delegate->applicationShouldHandleReopen(hasVisibleWindows());
  }
}

void DesktopApplication::shutDown() {
  sigterm_.remove();
  sigint_.remove();
  if (std::exchange(terminating_, true)) return;
  // Ended without `terminate` (the session going away): the delegate still hears of it.
  if (const auto delegate = delegate_.lock()) delegate->applicationWillTerminate();
}

void DesktopApplication::windowAdded(GtkWindow* window) {
  focusWatches_.insert_or_assign(
      window, connectSignal(window, "notify::is-active",
                            [this](GtkWindow* changed, GParamSpec*) { focusChanged(changed); }));
}

void DesktopApplication::windowRemoved(GtkWindow* window) {
  focusWatches_.erase(window);
  // The window that had the focus went away; see whether another of ours takes it.
  if (!anyWindowActive() && active_) focusChanged(nullptr);
}

void DesktopApplication::focusChanged(GtkWindow* window) {
  if (window != nullptr && gtk_window_is_active(window)) {
    becameActive();
    return;
  }
  inactiveCheck_ = afterDelay(kFocusSettle, [this] {
    if (!anyWindowActive()) active_ = false;
  });
}

}  // namespace ruvu::desktop
