#pragma once

#include <boost/url/url.hpp>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace ruvu {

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

  // ---- Menus, status item and window.
  void makeMenu();
  void makeStatusItem();
  void makeWindow();

  // ---- Page loading and navigation.
  void open(const std::string& path);
  bool isSameOrigin(const boost::urls::url_view_base& url) const;
  platform::PolicyDecision decidePolicy(const platform::NavigationAction& action) override;
  void createWebView(const platform::NavigationAction& action) override;
  void didFinishNavigation() override;
  void didFailProvisionalNavigation() override;

  // ---- Checking the feed.
  void poll();
  void handlePollResult(const platform::ScriptResult& result);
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

  platform::Platform& platform_;
};

}  // namespace ruvu
