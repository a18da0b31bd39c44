#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "alerts/delivery_watch.h"
#include "alerts/notification_controls.h"
#include "alerts/presenter.h"
#include "app/menus.h"
#include "checking/checker.h"
#include "checking/exactly_once.h"
#include "ground/record.h"
#include "ground/texts.h"
#include "platform/platform.h"
#include "window/page_keeper.h"

namespace ruvu {

// The process activity held for the whole run, so that background checks go on: the
// process keeps running and its timers fire on time, while idle system sleep stays
// allowed (every bit of a user-initiated activity but 1 << 20, the one holding sleep off).
inline constexpr std::uint64_t kActivityOptions = 0x00EFFFFF;
inline constexpr const texts::Text& kActivityReason = texts::kActivityReason;

// The one controller: the record, the program's lifecycle, its menus and commands, and
// the answers to every platform callback. The work is done by four rooms that share the
// record (the checks, the desk page, the notification controls, the presentation of
// notifications); the controller answers their few questions and forwards each platform
// callback to the room it belongs to. Created by `main` with make_shared and kept for the
// whole run; every deferred callback holds it (or its room) weakly.
class RuvuApp final : public RuvuRecord,
                      public std::enable_shared_from_this<RuvuApp>,
                      public platform::ApplicationDelegate,
                      public platform::WindowDelegate,
                      public platform::WebViewDelegate,
                      public platform::NotificationCenterDelegate,
                      public platform::CommandTarget,
                      private Checker::Mediator,
                      private PageKeeper::Mediator,
                      private NotificationControls::Mediator,
                      private Presenter::Mediator,
                      private DeliveryWatch::Mediator {
 public:
  // Reads the notification switch from the settings; touches nothing else.
  explicit RuvuApp(platform::Platform& platform);

  // ---- Application lifecycle.
  void applicationDidFinishLaunching() override;
  bool applicationShouldTerminateAfterLastWindowClosed() override;
  bool applicationShouldHandleReopen(bool hasVisibleWindows) override;
  void applicationWillTerminate() override;
  void applicationDidBecomeActive() override;
  bool windowShouldClose() override;
  void windowDidBecomeKey() override;
  // A tray appeared or left: with none, a hidden window comes back minimised.
  void statusHostChanged();
  void showWindow() override;
  void woke();
  void quit();

  // ---- Commands of menus and buttons.
  void perform(platform::Command command) override;
  void about();
  void connection() { pages_->connection(); }
  void showInbox();
  void toggleNotifications() { controls_->toggle(); }
  void enableNotifications() { controls_->enable(); }
  void testAlert() { controls_->testAlert(); }
  void toggleStartAtLogin();
  void toggleKeepNewChatsOnScreen();
  void pickSound(platform::Command command);
  void setZoomLevel(double level) { pages_->setZoomLevel(level); }

  // ---- Menus, status item and window.
  void makeMenu();
  void makeStatusItem();
  void makeWindow();

  // ---- The desk page (PageKeeper).
  void open(const std::string& path) { pages_->open(path); }
  platform::PolicyDecision decidePolicy(const platform::NavigationAction& action) override {
    return pages_->decidePolicy(action);
  }
  void createWebView(const platform::NavigationAction& action) override {
    pages_->createWebView(action);
  }
  void didFinishNavigation() override { pages_->didFinishNavigation(); }
  void didFailProvisionalNavigation() override { pages_->didFailProvisionalNavigation(); }
  void didFailNavigation() override { pages_->didFailNavigation(); }
  void webProcessTerminated() override { pages_->webProcessTerminated(); }
  bool mayDownload(const platform::NavigationAction& action) override {
    return pages_->mayDownload(action);
  }
  // A tick of the check timer: bring a missing desk page back, or check.
  void tick();
  // The desktop reports the network gone or back.
  void networkChanged(bool available);

  // ---- Checking the feed (Checker).
  void poll() { checker_->poll(); }
  void handlePollResult(const platform::ScriptResult& result, const FeedState& asked) {
    checker_->handlePollResult(result, asked);
  }
  void notify(const nlohmann::json& event) { checker_->notify(event); }

  // ---- Notification permission and controls (NotificationControls).
  void refreshNotificationControls() { controls_->refresh(); }
  void updatePermission() { controls_->updatePermission(); }
  void notificationSettings() { controls_->notificationSettings(); }

  // ---- Presentation, clicks and download banners (Presenter).
  std::uint64_t willPresentNotification(const std::string& identifier) override {
    return presenter_->willPresentNotification(identifier);
  }
  void didReceiveNotificationResponse(const platform::UserInfo& userInfo) override {
    presenter_->didReceiveNotificationResponse(userInfo);
  }
  std::uint64_t downloadSizeLimit() override;
  void downloadProgress(const platform::DownloadProgress& download) override {
    presenter_->downloadProgress(download);
  }
  void downloadFinished(std::uint64_t id, const std::string& fileName, const std::string& path,
                        const std::vector<std::string>& contentTypes) override {
    presenter_->downloadFinished(id, fileName, path, contentTypes);
  }
  void downloadFailed(std::uint64_t id, const std::string& fileName) override {
    presenter_->downloadFailed(id, fileName);
  }

 private:
  // The rooms' questions.
  void notificationSettingsRead(const platform::NotificationSettings& settings) override {
    controls_->applySettings(settings);
  }
  void notificationRefused() override { controls_->updatePermission(); }
  void pageMayBeHung() override { pages_->askIfHung(); }
  void countChanged() override { delivery_->countChanged(); }
  void checkNow() override { checker_->poll(); }
  void pageHoldsConnections() override { checker_->pageHoldsConnections(); }
  void pageLoaded() override { checker_->pageLoaded(); }
  void openConversation(const std::string& path) override;
  std::optional<bool> doNotDisturb() const override { return controls_->doNotDisturb(); }
  bool bannersHeld() override { return controls_->doNotDisturb().value_or(false); }

  // A room's object on this record and platform, its questions answered here.
  template <class Room>
  std::shared_ptr<Room> makeRoom() {
    return std::make_shared<Room>(*this, platform_, static_cast<typename Room::Mediator&>(*this));
  }
  // Marks both items of a check pair (the application menu's and the tray menu's) `on`.
  static void setMarks(const std::array<std::shared_ptr<platform::MenuItem>, 2>& items, bool on);

  platform::Platform& platform_;
  std::shared_ptr<Checker> checker_;
  std::shared_ptr<PageKeeper> pages_;
  std::shared_ptr<NotificationControls> controls_;
  std::shared_ptr<Presenter> presenter_;
  std::shared_ptr<DeliveryWatch> delivery_;
  // The Start at Login items of the application menu and the tray menu.
  std::array<std::shared_ptr<platform::MenuItem>, 2> startAtLoginItems_;
  // The Keep New Chats on Screen items of the application menu and the tray menu.
  std::array<std::shared_ptr<platform::MenuItem>, 2> keepNewChatsItems_;
  // The Sounds items of the application menu.
  SoundItems soundItems_;
};

}  // namespace ruvu
