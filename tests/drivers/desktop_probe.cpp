// Drives the desktop platform on its own (application, window, menus, tray item, web view,
// run loop, process activity, workspace and alerts), for the end-to-end tests. It stands
// in for the controller with a delegate that records everything it is told.
//
//   desktop_probe ['{"title": window title, "timerMs": n}']
//
// At launch it builds what the program builds: the main menu (an application menu with
// About, Connection… (","), Notifications, Quit ("q"), and the Edit menu), the tray item
// and its menu, the window (1240 × 820, at least 600 × 600, centred) with a header bar of
// seven items and a web view, a process activity, a repeating timer when timerMs is given,
// and a wake observer; then it activates the application.
//
// Commands are JSON objects, one per line on standard input, run as they are read (also
// while a modal dialog is open):
//
//   {"op":"load", "url":…, "timeout":seconds}    → "decide", "finish" or "fail"
//   {"op":"script", "body":…, "limit":seconds}  → "script" with "text" or "error"
//   {"op":"url"}                                 → "url"
//   {"op":"alert", "message":…, "informative":…, "buttons":[…], "field":{text,width,height}}
//                                                → "alert-shown", then "alert-answer"
//   {"op":"post-from-thread"}                    → "posted" (with "mainThread")
//   {"op":"show", "token":…}  (the token, when given, as if a notification click left it)
//   {"op":"hide"} {"op":"activate"}
//   {"op":"tray-title", "title":…}
//   {"op":"open-url", "url":…}                   → "open-url" with "result"
//   {"op":"notification-settings"}               → "notification-settings" with "result"
//   {"op":"end-activity"}                        → "activity-ended"
//   {"op":"quit"}                                → terminate (the delegate hears it)
//
// Everything seen is printed as one JSON object per line, with "t", the seconds since
// the probe started: "launched", "active", "reopen" (with "visible"), "close", "command"
// (with "command"), "tick" (with "n"), "woke", "terminate", "create" (with "url").

#include <gio/gio.h>
#include <gio/gunixinputstream.h>

#include <chrono>
#include <deque>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "event_output.h"
#include "linux/glib/callbacks.h"
#include "linux/desktop_platform.h"
#include "linux/glib/glib_ptr.h"
#include "platform/application.h"
#include "platform/services.h"
#include "platform/web_view.h"
#include "platform/window.h"

namespace {

using nlohmann::json;
using ruvu::desktop::DesktopPlatform;
using ruvu::desktop::GCharPtr;
using ruvu::desktop::GErrorSlot;
using ruvu::desktop::GObjectPtr;
namespace platform = ruvu::platform;

using Output = ruvu::drivers::EventOutput;

const char* commandName(platform::Command command) {
  switch (command) {
    case platform::Command::About:
      return "About";
    case platform::Command::Connection:
      return "Connection";
    case platform::Command::ToggleNotifications:
      return "ToggleNotifications";
    case platform::Command::EnableNotifications:
      return "EnableNotifications";
    case platform::Command::Quit:
      return "Quit";
    case platform::Command::ShowInbox:
      return "ShowInbox";
    case platform::Command::TestAlert:
      return "TestAlert";
    default:
      return "Editing";
  }
}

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
    activity_ = desktop_.processInfo().beginActivity(0x00EFFFFF, "Probing the desktop");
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
    readCommands();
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

  // ---- commands of menus and buttons
  void perform(platform::Command command) override {
    out_.print({{"event", "command"}, {"command", commandName(command)}});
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

 private:
  void makeMenus() {
    auto& app = desktop_.application();
    const std::weak_ptr<platform::CommandTarget> self = shared_from_this();
    auto mainMenu = app.makeMenu("");
    auto appMenu = app.makeMenu("");
    appMenu->addItem("About KELDAN Ruvu", platform::Command::About, "");
    appMenu->addSeparator();
    appMenu->addItem("Connection…", platform::Command::Connection, ",");
    appMenu->addItem("Enable notifications", platform::Command::ToggleNotifications, "");
    appMenu->addSeparator();
    appMenu->addItem("Quit KELDAN Ruvu", platform::Command::Quit, "q");
    for (const auto& item : appMenu->items()) item->setTarget(self);
    mainMenu->addItem("", std::nullopt, "")->setSubmenu(std::move(appMenu));
    auto editMenu = app.makeMenu("Edit");
    editMenu->addItem("Undo", platform::Command::Undo, "z");
    editMenu->addItem("Cut", platform::Command::Cut, "x");
    editMenu->addItem("Copy", platform::Command::Copy, "c");
    editMenu->addItem("Paste", platform::Command::Paste, "v");
    editMenu->addItem("Select All", platform::Command::SelectAll, "a");
    mainMenu->addItem("Edit", std::nullopt, "")->setSubmenu(std::move(editMenu));
    app.setMainMenu(std::move(mainMenu));

    tray_ = app.makeStatusItem();
    if (tray_->hasButton()) tray_->setImage("tray", "KELDAN Ruvu");
    auto trayMenu = app.makeMenu("");
    trayMenu->addItem("Open KELDAN Ruvu", platform::Command::ShowInbox, "");
    trayNotifications_ =
        trayMenu->addItem("Notifications", platform::Command::ToggleNotifications, "");
    trayMenu->addItem("Connection…", platform::Command::Connection, "");
    trayMenu->addSeparator();
    trayMenu->addItem("Quit KELDAN Ruvu", platform::Command::Quit, "");
    trayNotifications_->setState(true);
    for (const auto& item : trayMenu->items()) item->setTarget(self);
    tray_->setMenu(std::move(trayMenu));
  }

  void makeWindow() {
    const std::weak_ptr<Probe> self = shared_from_this();
    window_ = desktop_.application().makeWindow(1240, 820);
    window_->setTitle(options_.value("title", std::string("Ruvu Probe")));
    window_->setMinSize(600, 600);
    window_->center();
    window_->setDelegate(self);
    window_->addLabel("KELDAN Ruvu", {14, platform::FontWeight::Semibold},
                      platform::TextColor::Default);
    window_->addLabel("Sign in to receive chats and tickets", {12, platform::FontWeight::Regular},
                      platform::TextColor::Secondary);
    window_->addSpacer(250);
    window_->addLabel("● Alerts off", {12, platform::FontWeight::Semibold},
                      platform::TextColor::Orange);
    window_->addButton("Enable notifications", platform::Command::ToggleNotifications, self);
    window_->addButton("Test alert", platform::Command::TestAlert, self);
    window_->addImageButton("gearshape", "Connection settings", "Connection settings",
                            platform::Command::Connection, self);
    web_ = window_->makeWebView(self);
    window_->layOut({.spacing = 14, .top = 10, .side = 18, .height = 32, .webGap = 10});
    window_->makeKeyAndOrderFront();
  }

  // ---- standard input, a line at a time
  void readCommands() {
    auto stream = GObjectPtr<GInputStream>::adopt(g_unix_input_stream_new(0, FALSE));
    input_ = GObjectPtr<GDataInputStream>::adopt(g_data_input_stream_new(stream.get()));
    readNext();
  }
  void readNext() {
    g_data_input_stream_read_line_async(
        input_.get(), G_PRIORITY_DEFAULT, nullptr, onLine,
        ruvu::desktop::releaseToUserData(std::make_unique<std::weak_ptr<Probe>>(weak_from_this())));
  }
  static void onLine(GObject* source, GAsyncResult* result, gpointer data) {
    const auto weak = ruvu::desktop::adoptUserData<std::weak_ptr<Probe>>(data);
    GErrorSlot error;
    const GCharPtr line(g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result,
                                                             nullptr, error.out()));
    const auto self = weak->lock();
    if (!self || !line) return;  // end of input: the probe runs on until told to quit
    self->readNext();            // first, so that commands also arrive while a dialog runs
    try {
      self->command(json::parse(line.get()));
    } catch (const std::exception& e) {
      self->out_.print({{"event", "error"}, {"message", e.what()}});
    }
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
              self->out_.print({{"event", "script"},
                                {"error", std::get<platform::ScriptError>(result).message}});
            }
          });
    } else if (op == "url") {
      out_.print({{"event", "url"}, {"url", optionalText(web_->url())}});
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
  std::shared_ptr<platform::MenuItem> trayNotifications_;
  std::shared_ptr<platform::Window> window_;
  std::shared_ptr<platform::WebView> web_;
  std::shared_ptr<platform::Activity> activity_;
  std::unique_ptr<platform::Timer> timer_;
  int ticks_ = 0;
  GObjectPtr<GDataInputStream> input_;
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
