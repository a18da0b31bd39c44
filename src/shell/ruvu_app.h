#pragma once

#include <array>
#include <boost/url/url.hpp>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "checking/check_health.h"
#include "checking/exactly_once.h"
#include "platform/platform.h"
#include "ground/texts.h"
#include "window/page_recovery.h"

namespace ruvu {

// The process activity held for the whole run, so that background checks go on: the
// process keeps running and its timers fire on time, while idle system sleep stays
// allowed (every bit of a user-initiated activity but 1 << 20, the one holding sleep off).
inline constexpr std::uint64_t kActivityOptions = 0x00EFFFFF;
inline constexpr const char* kActivityReason = texts::kActivityReason;

// The one controller: owns all program state and answers every platform callback.
// Created by `main` with make_shared and kept for the whole run; every deferred callback
// holds it weakly.
class RuvuApp final : public std::enable_shared_from_this<RuvuApp>,
                      public platform::ApplicationDelegate,
                      public platform::WindowDelegate,
                      public platform::WebViewDelegate,
                      public platform::NotificationCenterDelegate,
                      public platform::CommandTarget {
 public:
  // Reads the notification switch from the settings; touches nothing else.
  explicit RuvuApp(platform::Platform& platform);

  // ---- The controller's record. Object fields are null until start-up creates them.
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<platform::WebView> web;
  std::shared_ptr<platform::StatusItem> statusItem;
  std::shared_ptr<platform::TextField> statusLabel;
  std::shared_ptr<platform::MenuItem> notificationMenu;
  std::shared_ptr<platform::MenuItem> notificationAppMenu;
  std::shared_ptr<platform::Button> notificationButton;
  std::shared_ptr<platform::TextField> alertLabel;
  platform::AuthorizationStatus authorization = platform::AuthorizationStatus::NotDetermined;
  bool soundAllowed = false;
  std::unique_ptr<platform::Timer> timer;
  bool pollInFlight = false;
  std::optional<std::string> identity;
  std::optional<std::int64_t> cursor;
  std::optional<boost::urls::url> base;
  std::shared_ptr<platform::Activity> activity;
  std::int64_t notified = 0;
  bool notificationsOn = false;

  // ---- Application lifecycle.
  void applicationDidFinishLaunching() override;
  bool applicationShouldTerminateAfterLastWindowClosed() override;
  bool applicationShouldHandleReopen(bool hasVisibleWindows) override;
  void applicationWillTerminate() override;
  void applicationDidBecomeActive() override;
  bool windowShouldClose() override;
  void showWindow();
  void woke();
  void quit();

  // ---- Commands of menus and buttons.
  void perform(platform::Command command) override;
  void about();
  void connection();
  void showInbox();
  void toggleNotifications();
  void enableNotifications();
  void testAlert();
  void toggleStartAtLogin();
  // Zooms the page to `level` (held to the zoom range) and keeps it in the settings.
  void setZoomLevel(double level);

  // ---- Menus, status item and window.
  void makeMenu();
  void makeStatusItem();
  void makeWindow();

  // ---- Page loading and navigation.
  void open(const std::string& path);
  platform::PolicyDecision decidePolicy(const platform::NavigationAction& action) override;
  void createWebView(const platform::NavigationAction& action) override;
  void didFinishNavigation() override;
  void didFailProvisionalNavigation() override;
  void didFailNavigation() override;
  void webProcessTerminated() override;
  bool mayDownload(const platform::NavigationAction& action) override;
  void downloadFinished(const std::string& fileName, const std::string& path) override;
  void downloadFailed(const std::string& fileName) override;
  // A tick of the check timer: bring a missing desk page back, or check.
  void tick();
  // The desktop reports the network gone or back.
  void networkChanged(bool available);

  // ---- Checking the feed.
  void poll();
  // `asked` is where the checks stood when this one started (feedState()).
  void handlePollResult(const platform::ScriptResult& result, const FeedState& asked);
  void notify(const nlohmann::json& event);

  // ---- Notification permission, presentation and alerts.
  void refreshNotificationControls();
  void updatePermission();
  void notificationSettings();
  std::uint64_t willPresentNotification(const std::string& identifier) override;
  void didReceiveNotificationResponse(const platform::UserInfo& userInfo) override;

 private:
  void settleServiceAddress();
  void requestPermission();
  void applySettings(const platform::NotificationSettings& settings);
  void scheduleTestAlert();
  std::string baseText() const;
  FeedState feedState() const;
  struct PostedBatch;
  enum class PostOutcome { AllPosted, Accepted, Refused };
  void notifyEvents(const std::vector<nlohmann::json>& events);
  void notifyOnceAllowed(std::vector<nlohmann::json> events);
  void notify(const nlohmann::json& event, const std::shared_ptr<PostedBatch>& batch);
  void settle(PostedBatch& batch, PostOutcome outcome);
  void showNotifiedCount();
  bool hasDeskPage() const;
  void recoverPage();
  void showStatus(const std::string& text);
  void checkFailed(bool timedOut);

  platform::Platform& platform_;
  NotifiedEvents notifiedEvents_;
  std::uint64_t checksStarted_ = 0;  // numbers the checks, so the newest one is known
  PageRecovery recovery_;
  CheckHealth health_;
  // The Start at Login items of the application menu and the tray menu.
  std::array<std::shared_ptr<platform::MenuItem>, 2> startAtLoginItems_;
  // The page's zoom level, read from the settings when the web view is made.
  double zoomLevel_ = 1.0;
  std::uint64_t downloadsReported_ = 0;  // numbers the download banners
};

}  // namespace ruvu
