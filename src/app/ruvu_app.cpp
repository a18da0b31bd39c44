#include "app/ruvu_app.h"

#include <chrono>

#include "app/observed_text_field.h"
#include "ground/continuations.h"
#include "ground/settings.h"
#include "window/desk_window.h"
#include "window/zoom.h"

namespace ruvu {
namespace {

constexpr std::chrono::milliseconds kCheckInterval{10'000};

}  // namespace

// makeRoom uses platform_, so that member must stay declared ahead of the rooms. weak_from_this()
// gives nothing usable until make_shared has finished, which is why registering callbacks waits
// for applicationDidFinishLaunching.
RuvuApp::RuvuApp(platform::Platform& platform)
    : platform_(platform),
      checker_(makeRoom<Checker>()),
      pages_(makeRoom<PageKeeper>()),
      controls_(makeRoom<NotificationControls>()),
      presenter_(makeRoom<Presenter>()),
      delivery_(makeRoom<DeliveryWatch>()) {
  notificationsOn = platform.settings.boolForKey(kNotificationsEnabledKey);
}

void RuvuApp::applicationDidFinishLaunching() {
  base = settleServiceAddress(platform_.settings);
  platform_.application.setActivationPolicy(platform::ActivationPolicy::Regular);
  platform_.notifications.setDelegate(weak_from_this());
  platform_.notifications.observeSettingsChanges(
      weakly(std::weak_ptr(controls_), &NotificationControls::updatePermission));
  makeMenu();
  makeStatusItem();
  makeWindow();
  // A settings file that could not be used as it was has been set aside: said once, until
  // the page's own state replaces it.
  if (platform_.settings.takeResetNotice()) showStatus(texts::kSettingsReset);
  // Started at login: in the tray, checking, the window hidden until asked for.
  const bool background = platform_.application.launchedInBackground();
  if (!background) window->makeKeyAndOrderFront();
  refreshNotificationControls();
  open("/app");

  activity = platform_.processInfo.beginActivity(kActivityOptions, kActivityReason);

  timer = platform_.runLoop.makeRepeatingTimer(kCheckInterval,
                                               weakly(weak_from_this(), &RuvuApp::tick));
  timer->schedule();

  platform_.workspace.observeWake(weakly(weak_from_this(), &RuvuApp::woke));
  platform_.workspace.observeNetwork(weakly(weak_from_this(), &RuvuApp::networkChanged));
  platform_.statusHost.observe(weakly(weak_from_this(), &RuvuApp::statusHostChanged));

  if (!background) platform_.application.activateIgnoringOtherApps();
}

std::uint64_t RuvuApp::downloadSizeLimit() {
  // The `ruvu::` is needed: without it the name finds this member, which takes no argument, and
  // not the free function.
  return ruvu::downloadSizeLimit(platform_.settings);
}

bool RuvuApp::applicationShouldTerminateAfterLastWindowClosed() {
  return false;
}

// With a tray the window hides to it; without one (or before the desktop has said) it is
// minimised instead, so that the desktop's window list, the dock and the window switcher
// still lead back to it while the checks go on.
bool RuvuApp::windowShouldClose() {
  if (!window) return false;
  if (platform_.statusHost.present().value_or(false)) {
    window->orderOut();
  } else {
    window->miniaturize();
  }
  return false;
}

// However the window came to the focus, what it shows is in front of the agent now.
void RuvuApp::windowDidBecomeKey() {
  checker_->becameActive();
}

void RuvuApp::statusHostChanged() {
  if (!window || window->isVisible()) return;
  if (!platform_.statusHost.present().value_or(true)) window->miniaturize();
}

bool RuvuApp::applicationShouldHandleReopen(bool /*hasVisibleWindows*/) {
  showWindow();
  return true;
}

void RuvuApp::showWindow() {
  if (window) window->makeKeyAndOrderFront();
  platform_.application.activateIgnoringOtherApps();
  checker_->countSeen();
}

// The agent switching to the shown window (a click, the window switcher) sees it as surely
// as when the program brings it forward.
void RuvuApp::applicationDidBecomeActive() {
  updatePermission();
  checker_->becameActive();
}

void RuvuApp::woke() {
  if (!hasDeskPage()) {
    pages_->recoverPage();
    return;
  }
  // A check begun before the sleep may never be answered, so its mark is cleared before a new one
  // is asked for.
  pollInFlight = false;
  poll();
}

void RuvuApp::tick() {
  pages_->tick();
  checker_->tick();
  delivery_->tick();
  // Asked after the rooms' own ticks, so a page they have just given up or regained is already
  // taken into account.
  if (hasDeskPage()) {
    poll();
  } else {
    pages_->bringBackIfDue();
  }
}

void RuvuApp::networkChanged(bool available) {
  // Losing the network needs no action here; its return is handled like a wake from sleep.
  if (available) woke();
}

void RuvuApp::showInbox() {
  showWindow();
  open("/app");
}

void RuvuApp::openConversation(const std::string& path) {
  showWindow();
  open(path);
}

void RuvuApp::makeWindow() {
  window = makeDeskWindow(platform_.application, texts::kProgramName, weak_from_this());
  auto header = addHeaderBar(*window, weak_from_this());
  // Whichever room sets the connection or notification state, the tray follows it.
  const auto headerChanged = weakly(std::weak_ptr(delivery_), &DeliveryWatch::update);
  // Wrapping the labels makes every later setText on them also run DeliveryWatch::update.
  statusLabel = std::make_shared<ObservedTextField>(std::move(header.statusLabel), headerChanged);
  alertLabel = std::make_shared<ObservedTextField>(std::move(header.alertLabel), headerChanged);
  notificationButton = std::move(header.notificationButton);
  web = addDeskWebView(*window, weak_from_this());
  pages_->webViewMade();
  // Texts the header was created with did not pass through the wrappers, so the tray is brought up
  // to date once by hand.
  delivery_->update();
}

void RuvuApp::applicationWillTerminate() {
  // Both are still empty if the program ends before launch has got as far as making them.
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
    case Command::KeepNewChatsOnScreen:
      toggleKeepNewChatsOnScreen();
      break;
    case Command::NewChatSoundDesktop:
    case Command::NewChatSoundChime:
    case Command::NewChatSoundKnock:
    case Command::NewChatSoundDrop:
    case Command::NewChatSoundNone:
    case Command::NewTicketSoundDesktop:
    case Command::NewTicketSoundChime:
    case Command::NewTicketSoundKnock:
    case Command::NewTicketSoundDrop:
    case Command::NewTicketSoundNone:
    case Command::ReplySoundDesktop:
    case Command::ReplySoundChime:
    case Command::ReplySoundKnock:
    case Command::ReplySoundDrop:
    case Command::ReplySoundNone:
      pickSound(command);
      break;
    case Command::ZoomIn:
      setZoomLevel(zoomedIn(pages_->zoomLevel()));
      break;
    case Command::ZoomOut:
      setZoomLevel(zoomedOut(pages_->zoomLevel()));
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
