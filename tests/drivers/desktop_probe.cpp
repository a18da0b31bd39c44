// Drives the desktop platform on its own (application, window, menus, tray item, web view,
// run loop, process activity, workspace and alerts), for the end-to-end tests. It stands
// in for the controller with a delegate that records everything it is told.
//
//   desktop_probe ['{"title": window title, "timerMs": n}']
//
// At launch it builds what the program builds, with the program's own builders
// (app/menus.h, window/desk_window.h): the main menu (an application menu with About,
// Connection… (","), the notification switch, Quit ("q"), and the Edit menu), the tray item
// and its menu (the switch checked), the window (1240 × 820, at least 600 × 600, centred)
// with the header bar's seven items and a web view; then a process activity, a repeating
// timer when timerMs is given, and a wake observer; then it activates the application.
//
// Commands are JSON objects, one per line on standard input, run as they are read (also
// while a modal dialog is open; command_input.h, which also answers "barrier" and "sleep"):
//
//   {"op":"load", "url":…, "timeout":seconds}    → "decide", "finish", "fail" or
//                                                   "fail-committed"
//   {"op":"script", "body":…, "limit":seconds}  → "script" with "text" or "error" (and
//                                                   "timedOut")
//   {"op":"url"}                                 → "url" (with "committed", "responsive")
//   {"op":"terminate-web-process"}               → "web-process-terminated"
//   {"op":"alert", "message":…, "informative":…, "buttons":[…], "field":{text,width,height}}
//                                                → "alert-shown", then "alert-answer"
//   {"op":"post-from-thread"}                    → "posted" (with "mainThread")
//   {"op":"show", "token":…}  (the token, when given, as if a notification click left it)
//   {"op":"hide"} {"op":"activate"}
//   {"op":"tray-title", "title":…} {"op":"tray-count", "count":…}
//   {"op":"tray-attention", "on":…} {"op":"tray-words", "text":…}
//   {"op":"open-url", "url":…}                   → "open-url" with "result"
//   {"op":"notification-settings"}               → "notification-settings" with "result"
//   {"op":"end-activity"}                        → "activity-ended"
//   {"op":"quit"}                                → terminate (the delegate hears it)
//
// Everything seen is printed as one JSON object per line, with "t", the seconds since
// the probe started: "launched", "active", "reopen" (with "visible"), "close", "command"
// (with "command"), "tick" (with "n"), "woke", "terminate", "create" (with "url").

#include <gio/gio.h>

#include <chrono>
#include <deque>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/menus.h"
#include "app/ruvu_app.h"
#include "command_input.h"
#include "event_output.h"
#include "linux/desktop_platform.h"
#include "linux/glib/callbacks.h"
#include "linux/glib/glib_ptr.h"
#include "platform/application.h"
#include "platform/services.h"
#include "platform/web_view.h"
#include "platform/window.h"
#include "window/desk_window.h"

namespace {

using nlohmann::json;
using ruvu::desktop::DesktopPlatform;
namespace platform = ruvu::platform;

using Output = ruvu::drivers::EventOutput;

json optionalText(const std::optional<std::string>& text) {
  return text ? json(*text) : json();
}

class Probe final : public std::enable_shared_from_this<Probe>,
                    public platform::ApplicationDelegate,
                    public platform::WindowDelegate,
                    public platform::WebViewDelegate,
                    public platform::CommandTarget {
 public:
  Probe(DesktopPlatform& desktop, json options)
      : desktop_(desktop), options_(std::move(options)), mainThread_(std::this_thread::get_id()) {}
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;
  ~Probe() override {
    for (auto& thread : threads_) thread.join();
  }

  // ---- application
  void applicationDidFinishLaunching() override {
    out_.print({{"event", "launched"}});
    auto& app = desktop_.application();
    app.setActivationPolicy(platform::ActivationPolicy::Regular);
    makeMenus();
    makeWindow();
    activity_ = desktop_.processInfo().beginActivity(ruvu::kActivityOptions, "Probing the desktop");
    if (const int ms = options_.value("timerMs", 0); ms > 0) {
      timer_ = desktop_.runLoop().makeRepeatingTimer(
          std::chrono::milliseconds(ms), [weak = weak_from_this()] {
            if (auto self = weak.lock())
              self->out_.print({{"event", "tick"}, {"n", ++self->ticks_}});
          });
      timer_->schedule();
    }
    desktop_.workspace().observeWake([weak = weak_from_this()] {
      if (auto self = weak.lock()) self->out_.print({{"event", "woke"}});
    });
    app.activateIgnoringOtherApps();
    input_.emplace(out_, [weak = weak_from_this()](const json& cmd) {
      if (const auto self = weak.lock()) self->command(cmd);
    });
    input_->start();
  }
  bool applicationShouldTerminateAfterLastWindowClosed() override { return false; }
  bool applicationShouldHandleReopen(bool hasVisibleWindows) override {
    out_.print({{"event", "reopen"}, {"visible", hasVisibleWindows}});
    window_->makeKeyAndOrderFront();
    desktop_.application().activateIgnoringOtherApps();
    return true;
  }
  void applicationWillTerminate() override {
    out_.print({{"event", "terminate"}});
    if (timer_) timer_->invalidate();
    if (activity_) desktop_.processInfo().endActivity(*activity_);
  }
  void applicationDidBecomeActive() override { out_.print({{"event", "active"}}); }

  // ---- window
  bool windowShouldClose() override {
    out_.print({{"event", "close"}});
    window_->orderOut();
    return false;
  }
  void windowDidBecomeKey() override { out_.print({{"event", "key"}}); }

  // ---- commands of menus and buttons
  void perform(platform::Command command) override {
    out_.print({{"event", "command"}, {"command", platform::commandName(command)}});
    if (command == platform::Command::Quit) desktop_.application().terminate();
  }

  // ---- web view
  platform::PolicyDecision decidePolicy(const platform::NavigationAction& action) override {
    const bool refuse = action.url && action.url->find("refuse") != std::string::npos;
    out_.print({{"event", "decide"},
                {"url", optionalText(action.url)},
                {"type", action.type == platform::NavigationType::LinkActivated ? "link" : "other"},
                {"allowed", !refuse}});
    return refuse ? platform::PolicyDecision::Cancel : platform::PolicyDecision::Allow;
  }
  void createWebView(const platform::NavigationAction& action) override {
    out_.print({{"event", "create"}, {"url", optionalText(action.url)}});
  }
  void didFinishNavigation() override {
    out_.print({{"event", "finish"}, {"url", optionalText(web_->url())}});
  }
  void didFailProvisionalNavigation() override {
    out_.print({{"event", "fail"}, {"url", optionalText(web_->url())}});
  }
  void didFailNavigation() override {
    out_.print({{"event", "fail-committed"}, {"url", optionalText(web_->url())}});
  }
  void webProcessTerminated() override {
    out_.print({{"event", "web-process-terminated"},
                {"url", optionalText(web_->url())},
                {"committed", web_->hasCommittedPage()}});
  }

 private:
  // The program's own menus, tray item and window, with the tray's switch checked.
  void makeMenus() {
    auto& app = desktop_.application();
    const std::weak_ptr<Probe> self = shared_from_this();
    ruvu::installMainMenu(app, self, false);
    tray_ = ruvu::makeTrayItem(app, self, true, false).statusItem;
  }

  void makeWindow() {
    const std::weak_ptr<Probe> self = shared_from_this();
    window_ = ruvu::makeDeskWindow(desktop_.application(),
                                   options_.value("title", std::string("Ruvu Probe")), self);
    ruvu::addHeaderBar(*window_, self);
    web_ = ruvu::addDeskWebView(*window_, self);
    window_->makeKeyAndOrderFront();
  }

  void command(const json& cmd) {
    const std::string op = cmd.at("op");
    auto& app = desktop_.application();
    if (op == "load") {
      web_->load(cmd.at("url"), std::chrono::seconds(cmd.value("timeout", 60)));
    } else if (op == "script") {
      web_->callAsyncJavaScript(
          cmd.at("body"), std::chrono::seconds(cmd.value("limit", 60)),
          [weak = weak_from_this()](platform::ScriptResult result) {
            const auto self = weak.lock();
            if (!self) return;
            if (const auto* value = std::get_if<platform::ScriptValue>(&result)) {
              self->out_.print({{"event", "script"}, {"text", optionalText(value->text)}});
            } else {
              const auto& error = std::get<platform::ScriptError>(result);
              self->out_.print(
                  {{"event", "script"}, {"error", error.message}, {"timedOut", error.timedOut}});
            }
          });
    } else if (op == "url") {
      out_.print({{"event", "url"},
                  {"url", optionalText(web_->url())},
                  {"committed", web_->hasCommittedPage()},
                  {"responsive", web_->isWebProcessResponsive()}});
    } else if (op == "terminate-web-process") {
      web_->terminateWebProcess();
    } else if (op == "alert") {
      platform::AlertSpec alert;
      alert.message = cmd.value("message", "");
      alert.informative = cmd.value("informative", "");
      alert.buttons = cmd.value("buttons", std::vector<std::string>{});
      if (cmd.contains("field")) {
        const auto& field = cmd.at("field");
        alert.accessory = platform::AlertSpec::Field{
            field.value("text", ""), field.value("width", 0), field.value("height", 0)};
      }
      out_.print({{"event", "alert-shown"}});
      const auto answer = desktop_.alerts().runModal(alert);
      out_.print(
          {{"event", "alert-answer"}, {"button", answer.button}, {"field", answer.fieldText}});
    } else if (op == "post-from-thread") {
      threads_.emplace_back([weak = weak_from_this(), &runLoop = desktop_.runLoop()] {
        runLoop.post([weak] {
          if (const auto self = weak.lock()) {
            self->out_.print({{"event", "posted"},
                              {"mainThread", std::this_thread::get_id() == self->mainThread_}});
          }
        });
      });
    } else if (op == "show") {
      if (cmd.contains("token")) desktop_.activation().set(cmd.at("token"));
      window_->makeKeyAndOrderFront();
    } else if (op == "hide") {
      window_->orderOut();
    } else if (op == "activate") {
      app.activateIgnoringOtherApps();
    } else if (op == "tray-title") {
      tray_->setButtonTitle(cmd.at("title"));
    } else if (op == "tray-count") {
      tray_->setCount(cmd.at("count"));
    } else if (op == "tray-attention") {
      tray_->setAttention(cmd.at("on"));
    } else if (op == "tray-words") {
      tray_->setToolTip(cmd.at("text"));
    } else if (op == "open-url") {
      out_.print({{"event", "open-url"}, {"result", desktop_.workspace().openURL(cmd.at("url"))}});
    } else if (op == "notification-settings") {
      out_.print({{"event", "notification-settings"},
                  {"result", desktop_.workspace().openNotificationSettings()}});
    } else if (op == "end-activity") {
      desktop_.processInfo().endActivity(*activity_);
      out_.print({{"event", "activity-ended"}});
    } else if (op == "quit") {
      app.terminate();
    } else {
      out_.print({{"event", "error"}, {"message", "unknown op " + op}});
    }
  }

  DesktopPlatform& desktop_;
  json options_;
  std::thread::id mainThread_;
  Output out_;
  std::shared_ptr<platform::StatusItem> tray_;
  std::shared_ptr<platform::Window> window_;
  std::shared_ptr<platform::WebView> web_;
  std::shared_ptr<platform::Activity> activity_;
  std::unique_ptr<platform::Timer> timer_;
  int ticks_ = 0;
  std::optional<ruvu::drivers::CommandInput> input_;
  std::vector<std::thread> threads_;
};

}  // namespace

int main(int argc, char* argv[]) {
  try {
    json options = json::object();
    if (argc > 1) options = json::parse(argv[1]);
    DesktopPlatform desktop(1, argv);  // the platform sees no arguments of the probe's own
    const auto probe = std::make_shared<Probe>(desktop, std::move(options));
    desktop.application().setDelegate(probe);
    return desktop.application().run();
  } catch (const std::exception& error) {
    std::cerr << "desktop_probe: " << error.what() << '\n';
    return 2;
  }
}
