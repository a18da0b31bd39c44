/*
 * Runs the controller from start-up to termination. Start-up settles the service address, builds
 * the menus and window, opens the desk and then starts the repeating check; timer, wake and
 * network events come back through weakly held callbacks, and menu and button commands through
 * perform. Closing the window only hides it, so checking goes on until the application terminates.
 */
#include "shell/ruvu_app.h"

#include <chrono>

#include "ground/settings.h"
#include "shell/zoom.h"

namespace ruvu {
namespace {

constexpr std::chrono::milliseconds kCheckInterval{10'000};

}  // namespace

// No callback can be registered here: weak_from_this is still empty during construction, so that
// work waits for applicationDidFinishLaunching.
RuvuApp::RuvuApp(platform::Platform& platform)
    : notificationsOn(platform.settings.boolForKey(kNotificationsEnabledKey)),
      platform_(platform) {}

// Empty while no address is settled, which leaves the connection dialog's field blank.
std::string RuvuApp::baseText() const {
  return base ? std::string(base->buffer()) : std::string();
}

void RuvuApp::settleServiceAddress() {
  // The qualifier is needed: the member of the same name hides the free function that takes the
  // settings.
  base = ruvu::settleServiceAddress(platform_.settings);
}

void RuvuApp::applicationDidFinishLaunching() {
  // Comes before the page is opened, since hasDeskPage judges the page's origin against base.
  settleServiceAddress();
  platform_.application.setActivationPolicy(platform::ActivationPolicy::Regular);
  platform_.notifications.setDelegate(weak_from_this());
  platform_.notifications.observeSettingsChanges([weak = weak_from_this()] {
    if (const auto self = weak.lock()) self->updatePermission();
  });
  makeMenu();
  makeStatusItem();
  makeWindow();
  // Started at login: in the tray, checking, the window hidden until asked for.
  const bool background = platform_.application.launchedInBackground();
  if (!background) window->makeKeyAndOrderFront();
  refreshNotificationControls();
  open("/app");

  activity = platform_.processInfo.beginActivity(kActivityOptions, kActivityReason);

  // The controller owns the timer, so a strong capture here would form a cycle and neither would
  // be freed.
  timer = platform_.runLoop.makeRepeatingTimer(kCheckInterval, [weak = weak_from_this()] {
    if (const auto self = weak.lock()) self->tick();
  });
  timer->schedule();

  platform_.workspace.observeWake([weak = weak_from_this()] {
    if (const auto self = weak.lock()) self->woke();
  });
  platform_.workspace.observeNetwork([weak = weak_from_this()](bool available) {
    if (const auto self = weak.lock()) self->networkChanged(available);
  });

  // A start in the background must not take the focus from what the user is doing.
  if (!background) platform_.application.activateIgnoringOtherApps();
}

bool RuvuApp::applicationShouldTerminateAfterLastWindowClosed() {
  return false;
}

bool RuvuApp::windowShouldClose() {
  // Hiding keeps the window and its page, so showWindow brings the same ones back; returning false
  // refuses the close.
  if (window) window->orderOut();
  return false;
}

bool RuvuApp::applicationShouldHandleReopen(bool /*hasVisibleWindows*/) {
  showWindow();
  return true;
}

void RuvuApp::showWindow() {
  if (window) window->makeKeyAndOrderFront();
  platform_.application.activateIgnoringOtherApps();
  // Showing the window counts as having seen the news: a count of 3 returns to 0, and the tray
  // title and badge go with it.
  notified = 0;
  if (statusItem && statusItem->hasButton()) statusItem->setButtonTitle("");
  platform_.application.setBadgeCount(std::nullopt);
}

void RuvuApp::applicationDidBecomeActive() {
  updatePermission();
}

// Also runs when the network returns. Without a desk page there is nothing to check, so the page
// is loaded first.
void RuvuApp::woke() {
  if (!hasDeskPage()) {
    recoverPage();
    return;
  }
  // A check cut off by sleep or a lost network may never be answered, so its mark must not hold
  // back the new one.
  pollInFlight = false;
  poll();
}

void RuvuApp::applicationWillTerminate() {
  // Both are null if termination comes before start-up has made them.
  if (timer) timer->invalidate();
  if (activity) platform_.processInfo.endActivity(*activity);
}

void RuvuApp::quit() {
  platform_.application.terminate();
}

void RuvuApp::perform(platform::Command command) {
  using platform::Command;
  switch (command) {
    case Command::About:
      about();
      break;
    case Command::Connection:
      connection();
      break;
    case Command::ToggleNotifications:
      toggleNotifications();
      break;
    case Command::EnableNotifications:
      enableNotifications();
      break;
    case Command::Quit:
      quit();
      break;
    case Command::ShowInbox:
      showInbox();
      break;
    case Command::TestAlert:
      testAlert();
      break;
    case Command::StartAtLogin:
      toggleStartAtLogin();
      break;
    case Command::ZoomIn:
      // Steps from the current level; setZoomLevel holds the result to the zoom range.
      setZoomLevel(zoomedIn(zoomLevel_));
      break;
    case Command::ZoomOut:
      setZoomLevel(zoomedOut(zoomLevel_));
      break;
    case Command::ActualSize:
      setZoomLevel(kActualSize);
      break;
    case Command::Undo:
    case Command::Cut:
    case Command::Copy:
    case Command::Paste:
    case Command::SelectAll:
      break;  // editing commands go to the focused widget, never to the controller
  }
}

}  // namespace ruvu
