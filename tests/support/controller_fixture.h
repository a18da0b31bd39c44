#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/ruvu_app.h"
#include "support/fake_platform.h"

namespace ruvu::fake {

// A controller on the fake platform, started as `main` would start it. Usable as a test
// fixture (ControllerTest) or on its own, for a fresh controller per row of a table.
class ControllerHarness {
 public:
  // Builds the controller (reading the switch) and runs start-up.
  void start() {
    app = std::make_shared<RuvuApp>(fake.platform);
    fake.application.setDelegate(app);
    fake.application.run();
    fake.log.clear();
  }

  FakeWindow& window() const { return *fake.application.window; }
  FakeWebView& web() const { return *fake.application.window->web; }
  FakeStatusItem& statusItem() const { return *fake.application.statusItem; }
  // The application menu: the main menu's untitled first item opens it.
  FakeMenu& appMenu() const { return fake.application.fakeMainMenu().submenuTitled(""); }
  FakeMenu& trayMenu() const { return statusItem().fakeMenu(); }
  std::string statusText() const { return app->statusLabel->text(); }

  // The page shown is `url` (the desk at "http://127.0.0.1:8080/app" unless told).
  void showPage(const std::string& url = "http://127.0.0.1:8080/app") { web().currentURL = url; }

  // A started controller on a local desk, with notifications on and authorized.
  void startOnLocalDesk(bool notificationsOn = true) {
    fake.settings.values = {{"serviceURL", std::string("http://127.0.0.1:8080")},
                            {"cloudRelease015", true},
                            {"notificationsEnabled", notificationsOn}};
    start();
    app->authorization = platform::AuthorizationStatus::Authorized;
    app->soundAllowed = true;
    showPage();
  }

  // Runs one check and answers it with `answer`.
  void check(const std::string& answer) {
    app->pollInFlight = false;
    app->poll();
    web().answerScript(answer);
  }

  // A started controller following identity 7:42 at position 100, log cleared.
  void followDesk() {
    startOnLocalDesk();
    check(R"({"account_id":7,"user_id":42,"latest":100})");
    fake.log.clear();
  }

  // One check of the followed desk bringing `count` new chats, each posted and accepted by
  // the desktop: the count grows the way the program's own posts make it grow.
  void notifyAccepted(int count) {
    const std::int64_t from = app->cursor.value_or(0);
    std::string events;
    for (int i = 1; i <= count; ++i) {
      if (!events.empty()) events += ",";
      events += R"({"id":)" + std::to_string(from + i) +
                R"(,"type":"new_chat","path":"/app/conversations/)" + std::to_string(from + i) +
                R"("})";
    }
    const std::size_t posted = fake.notifications.added.size();
    check(R"({"account_id":7,"user_id":42,"latest":)" + std::to_string(from + count) +
          R"(,"events":[)" + events + "]}");
    for (std::size_t i = posted; i < fake.notifications.added.size(); ++i) {
      fake.notifications.answerAdd(i, std::nullopt);
    }
    fake.runLoop.drain();
  }

  FakePlatform fake;
  std::shared_ptr<RuvuApp> app;
};

class ControllerTest : public ::testing::Test, public ControllerHarness {};

}  // namespace ruvu::fake
