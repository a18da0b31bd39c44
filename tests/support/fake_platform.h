#pragma once

// A hand-written, stateful stand-in for every platform service. Each call is appended to
// one shared log in the order it happens, each object keeps what it was given, and tests
// fire the callbacks the real platform would (timer ticks, wake, page loads, script
// results, notification-center answers, dialog answers).

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/platform.h"

namespace ruvu::fake {

using CallLog = std::vector<std::string>;

class FakeMenu;

class FakeMenuItem final : public platform::MenuItem {
 public:
  FakeMenuItem(CallLog& log, std::string title, std::optional<platform::Command> command,
               std::string key, bool separator);
  void setTitle(const std::string& title) override;
  void setState(bool on) override;
  void setEnabled(bool enabled) override;
  void setRadio() override { radio = true; }
  void setTarget(std::weak_ptr<platform::CommandTarget> target) override;
  void setSubmenu(std::unique_ptr<platform::Menu> submenu) override;

  // Chooses the item as a user would: its command goes to its target, if any, unless the
  // item cannot be chosen.
  void choose() const;

  std::string title;
  std::optional<platform::Command> command;
  std::string keyEquivalent;
  bool separator = false;
  bool on = false;
  bool enabled = true;
  bool radio = false;
  bool hasTarget = false;
  std::weak_ptr<platform::CommandTarget> target;
  std::unique_ptr<platform::Menu> submenu;

 private:
  CallLog& log_;
};

class FakeMenu final : public platform::Menu {
 public:
  FakeMenu(CallLog& log, std::string title) : title(std::move(title)), log_(log) {}
  std::shared_ptr<platform::MenuItem> addItem(const std::string& title,
                                              std::optional<platform::Command> command,
                                              const std::string& keyEquivalent) override;
  std::shared_ptr<platform::MenuItem> addSeparator() override;
  std::vector<std::shared_ptr<platform::MenuItem>> items() const override;

  // The item at `index` in menu order, separators included.
  FakeMenuItem& item(std::size_t index) const { return *entries.at(index); }
  // The first item with this title; throws when there is none.
  FakeMenuItem& itemTitled(const std::string& title) const;
  // The one item that sends `command`; throws when there is none or more than one.
  FakeMenuItem& itemFor(platform::Command command) const;
  // The submenu of the first item with this title.
  FakeMenu& submenuTitled(const std::string& title) const;

  std::string title;
  std::vector<std::shared_ptr<FakeMenuItem>> entries;

 private:
  CallLog& log_;
};

class FakeStatusItem final : public platform::StatusItem {
 public:
  explicit FakeStatusItem(CallLog& log) : log_(log) {}
  bool hasButton() const override { return button; }
  void setImage(platform::TrayImage image, const std::string& description) override;
  void setButtonTitle(const std::string& title) override;
  void setCount(std::int64_t count) override;
  void setToolTip(const std::string& text) override;
  void setAttention(bool on) override;
  void setMenu(std::unique_ptr<platform::Menu> menu) override;
  FakeMenu& fakeMenu() const { return dynamic_cast<FakeMenu&>(*menu); }

  bool button = true;
  std::optional<platform::TrayImage> image;
  std::string imageDescription;
  std::string buttonTitle;
  std::int64_t count = 0;
  std::string toolTip;
  bool attention = false;
  std::unique_ptr<platform::Menu> menu;

 private:
  CallLog& log_;
};

// A header label; the log names it by the text it was created with, which tells the
// program's labels apart ("label(\"● Alerts off\").setText(…)").
class FakeTextField final : public platform::TextField {
 public:
  FakeTextField(CallLog& log, std::string text, platform::TextColor color)
      : color(color), text_(text), name_("label(\"" + text + "\")"), log_(log) {}
  void setText(const std::string& text) override;
  std::string text() const override { return text_; }
  void setTextColor(platform::TextColor color) override;
  void describeForScreenReaders(const std::string& text, bool announces) override {
    description = text;
    announcesChanges = announces;
  }

  platform::TextColor color;
  std::string description;
  bool announcesChanges = false;

 private:
  std::string text_;
  std::string name_;
  CallLog& log_;
};

class FakeButton final : public platform::Button {
 public:
  FakeButton(CallLog& log, std::string title) : title(std::move(title)), log_(log) {}
  void setTitle(const std::string& title) override;

  std::string title;

 private:
  CallLog& log_;
};

class FakeWebView final : public platform::WebView {
 public:
  FakeWebView(CallLog& log, std::weak_ptr<platform::WebViewDelegate> delegate)
      : delegate(std::move(delegate)), log_(log) {}
  void load(const std::string& url, std::chrono::seconds timeout) override;
  std::optional<std::string> url() const override { return currentURL; }
  bool hasCommittedPage() const override { return committed; }
  bool isWebProcessResponsive() const override { return responsive; }
  bool isWaitingOnUser() const override { return waitingOnUser; }
  void terminateWebProcess() override;
  std::vector<std::string> requestsUnderWay() const override { return underWay; }
  void setZoomLevel(double level) override;
  void clearWebsiteData(std::function<void()> done) override;
  void callAsyncJavaScript(const std::string& body, std::chrono::seconds timeLimit,
                           std::function<void(platform::ScriptResult)> done) override;

  // Answers the oldest script still waiting.
  void answerScript(const platform::ScriptResult& result);
  void answerScript(const std::string& text) { answerScript(platform::ScriptValue{text}); }

  std::weak_ptr<platform::WebViewDelegate> delegate;
  std::optional<std::string> currentURL;
  bool committed = true;              // a page has been committed since the web process started
  bool responsive = true;             // the web process answers
  bool waitingOnUser = false;         // the page waits on a question put to the user
  int terminated = 0;                 // terminateWebProcess calls
  std::vector<std::string> underWay;  // the page's requests under way
  std::vector<double> zoomLevels;     // every setZoomLevel, in order
  // The clearings asked for and not yet done, oldest first; finishClearing ends one.
  std::deque<std::function<void()>> pendingClearings;
  void finishClearing();
  std::vector<std::string> loads;
  std::vector<std::chrono::seconds> timeouts;
  std::vector<std::string> scripts;  // every script started, in order
  std::vector<std::chrono::seconds> scriptTimeLimits;
  std::deque<std::function<void(platform::ScriptResult)>> pendingScripts;

 private:
  CallLog& log_;
};

struct HeaderItem {
  std::string kind;  // "label", "spacer", "button", "imageButton"
  std::string text;  // the first text of a label or title of a button
  platform::Font font;
  platform::TextColor color = platform::TextColor::Default;
  std::optional<platform::Command> command;
  std::optional<platform::HeaderImage> image;
  std::string description;
  std::string toolTip;
  int hugging = 0;
  std::weak_ptr<platform::CommandTarget> target;
  std::shared_ptr<FakeTextField> label;  // a label's text field
  std::shared_ptr<FakeButton> button;    // a push button
};

class FakeWindow final : public platform::Window {
 public:
  FakeWindow(CallLog& log, int width, int height) : width(width), height(height), log_(log) {}
  void setTitle(const std::string& title) override;
  void setMinSize(int width, int height) override;
  void center() override;
  void setDelegate(std::weak_ptr<platform::WindowDelegate> delegate) override;
  std::shared_ptr<platform::TextField> addLabel(const std::string& text, const platform::Font& font,
                                                platform::TextColor color) override;
  void addSpacer(int huggingPriority) override;
  std::shared_ptr<platform::Button> addButton(
      const std::string& title, platform::Command command,
      std::weak_ptr<platform::CommandTarget> target) override;
  void addImageButton(platform::HeaderImage image, const std::string& description,
                      const std::string& toolTip, platform::Command command,
                      std::weak_ptr<platform::CommandTarget> target) override;
  std::shared_ptr<platform::WebView> makeWebView(
      std::weak_ptr<platform::WebViewDelegate> delegate) override;
  void layOut(const platform::HeaderLayout& layout) override;
  void makeKeyAndOrderFront() override;
  void orderOut() override;
  void miniaturize() override;
  bool isVisible() const override { return visible; }
  bool isActive() const override { return active; }
  void setUrgent(bool urgent) override;

  // Presses the one header button (push or image) that sends `command`, as a user would.
  void press(platform::Command command) const;
  // The one push button that sends `command`; throws when there is none or more than one.
  FakeButton& buttonFor(platform::Command command) const;
  // The one label created showing `firstText`, whatever it shows now; throws when there
  // is none or more than one.
  FakeTextField& labelCreatedWith(const std::string& firstText) const;
  // Clicks the window's close button.
  bool clickClose() const;
  // The window takes the keyboard focus (the user switched to it), as the desktop reports.
  void becomeKey();

  int width;
  int height;
  std::string title;
  int minWidth = 0;
  int minHeight = 0;
  bool centered = false;
  bool visible = false;
  bool miniaturized = false;  // shown minimised: in the desktop's window list, off screen
  bool active = false;        // set by tests: the window has the focus
  bool urgent = false;        // the last setUrgent
  std::weak_ptr<platform::WindowDelegate> delegate;
  std::vector<HeaderItem> header;
  std::optional<platform::HeaderLayout> layout;
  std::shared_ptr<FakeWebView> web;

 private:
  CallLog& log_;
};

class FakeApplication final : public platform::Application {
 public:
  explicit FakeApplication(CallLog& log) : log_(log) {}
  void setDelegate(std::weak_ptr<platform::ApplicationDelegate> delegate) override;
  int run() override;
  bool launchedInBackground() const override { return background; }
  void setActivationPolicy(platform::ActivationPolicy policy) override;
  void activateIgnoringOtherApps() override;
  void terminate() override;
  void setBadgeCount(std::optional<std::int64_t> count) override;
  std::unique_ptr<platform::Menu> makeMenu(const std::string& title) override;
  void setMainMenu(std::unique_ptr<platform::Menu> menu) override;
  std::shared_ptr<platform::StatusItem> makeStatusItem() override;
  std::shared_ptr<platform::Window> makeWindow(int width, int height) override;

  FakeMenu& fakeMainMenu() const { return dynamic_cast<FakeMenu&>(*mainMenu); }

  std::weak_ptr<platform::ApplicationDelegate> delegate;
  std::optional<platform::ActivationPolicy> policy;
  int activations = 0;
  bool terminated = false;
  std::optional<std::int64_t> badge;
  bool statusItemHasButton = true;
  bool background = false;  // launched with --background
  std::unique_ptr<platform::Menu> mainMenu;
  std::shared_ptr<FakeStatusItem> statusItem;
  std::shared_ptr<FakeWindow> window;

 private:
  CallLog& log_;
};

class FakeNotificationCenter final : public platform::NotificationCenter {
 public:
  explicit FakeNotificationCenter(CallLog& log) : log_(log) {}
  void setDelegate(std::weak_ptr<platform::NotificationCenterDelegate> delegate) override;
  void requestAuthorization(
      std::uint64_t optionBits,
      std::function<void(bool, std::optional<platform::NotificationError>)> done) override;
  void getNotificationSettings(std::function<void(platform::NotificationSettings)> done) override;
  void add(const platform::NotificationRequest& request,
           std::function<void(std::optional<platform::NotificationError>)> done) override;
  void removeDeliveredNotification(const std::string& identifier) override;
  void previewSound(platform::Sound sound) override { previewed.push_back(sound); }

  // Answers the oldest waiting request of each kind, as the center would from its thread.
  void answerAuthorization(bool granted);
  void answerSettings(platform::AuthorizationStatus status, platform::NotificationSetting sound);
  void answerSettings(const platform::NotificationSettings& settings);
  void answerAdd(std::size_t index, std::optional<platform::NotificationError> error);

  struct Added {
    platform::NotificationRequest request;
    std::function<void(std::optional<platform::NotificationError>)> done;
  };

  std::weak_ptr<platform::NotificationCenterDelegate> delegate;
  std::vector<std::uint64_t> authorizationOptions;
  std::deque<std::function<void(bool, std::optional<platform::NotificationError>)>>
      authorizationWaiting;
  std::deque<std::function<void(platform::NotificationSettings)>> settingsWaiting;
  std::vector<Added> added;
  std::vector<std::string> removed;        // every removeDeliveredNotification, in order
  std::vector<platform::Sound> previewed;  // every previewSound, in order

 private:
  CallLog& log_;
};

class FakeWorkspace final : public platform::Workspace {
 public:
  explicit FakeWorkspace(CallLog& log) : log_(log) {}
  bool openURL(const std::string& url) override;
  bool openFile(const std::string& path) override;
  bool revealFile(const std::string& path) override;
  bool openNotificationSettings() override;
  bool startsAtLogin() const override { return autostart; }
  bool setStartsAtLogin(bool on) override;
  void observeWake(std::function<void()> woke) override;
  void observeNetwork(std::function<void(bool)> changed) override;

  std::vector<std::string> opened;
  std::vector<std::string> openedFiles;
  std::vector<std::string> revealedFiles;
  std::vector<std::function<void(bool)>> networkObservers;
  int settingsOpened = 0;
  bool settingsAppExists = true;  // false: the desktop has no settings to open
  bool autostart = false;         // the autostart entry exists
  bool autostartWritable = true;  // false: adding or removing the entry fails
  std::vector<std::function<void()>> wakeObservers;

 private:
  CallLog& log_;
};

class FakeSettings final : public platform::SettingsStore {
 public:
  explicit FakeSettings(CallLog& log) : log_(log) {}
  std::optional<std::string> stringForKey(const std::string& key) const override;
  bool boolForKey(const std::string& key) const override;
  void setString(const std::string& key, const std::string& value) override;
  void setBool(const std::string& key, bool value) override;
  bool takeResetNotice() override { return std::exchange(resetNotice, false); }

  std::map<std::string, std::variant<std::string, bool>> values;
  bool resetNotice = false;  // the store set a file aside, not yet told

 private:
  CallLog& log_;
};

class FakeTimer final : public platform::Timer {
 public:
  FakeTimer(CallLog& log, std::chrono::milliseconds interval, std::function<void()> tick)
      : interval(interval), tick(std::move(tick)), log_(log) {}
  void schedule() override;
  void invalidate() override;
  // Fires one tick if the timer is running.
  void fire() const;

  std::chrono::milliseconds interval;
  std::function<void()> tick;
  bool scheduled = false;
  bool invalidated = false;

 private:
  CallLog& log_;
};

class FakeRunLoop final : public platform::RunLoop {
 public:
  explicit FakeRunLoop(CallLog& log) : log_(log) {}
  std::unique_ptr<platform::Timer> makeRepeatingTimer(std::chrono::milliseconds interval,
                                                      std::function<void()> tick) override;
  void post(std::function<void()> work) override;
  // Runs queued work, including work queued meanwhile, until none is left.
  void drain();

  std::vector<FakeTimer*> timers;  // owned by whoever took them; valid while they live
  std::deque<std::function<void()>> queued;

 private:
  CallLog& log_;
};

class FakeActivity final : public platform::Activity {
 public:
  FakeActivity(std::uint64_t options, std::string reason)
      : options(options), reason(std::move(reason)) {}
  std::uint64_t options;
  std::string reason;
  int ended = 0;
};

class FakeProcessInfo final : public platform::ProcessInfo {
 public:
  explicit FakeProcessInfo(CallLog& log) : log_(log) {}
  std::shared_ptr<platform::Activity> beginActivity(std::uint64_t options,
                                                    const std::string& reason) override;
  void endActivity(platform::Activity& activity) override;

  std::vector<std::shared_ptr<FakeActivity>> begun;

 private:
  CallLog& log_;
};

class FakeAlerts final : public platform::Alerts {
 public:
  explicit FakeAlerts(CallLog& log) : log_(log) {}
  platform::AlertResponse runModal(const platform::AlertSpec& alert) override;

  std::vector<platform::AlertSpec> shown;
  // Answers given in order; once used up, dialogs are dismissed (button 0).
  std::deque<platform::AlertResponse> answers;

 private:
  CallLog& log_;
};

// Every fake, wired into one Platform.
// A tray that is there unless a test takes it away; a change tells the observers.
class FakeStatusHost final : public platform::StatusHost {
 public:
  std::optional<bool> present() const override { return shown; }
  void observe(std::function<void()> changed) override { observers.push_back(std::move(changed)); }
  // The desktop's tray appears (true), leaves (false) or is not known yet (absent).
  void set(std::optional<bool> now) {
    shown = now;
    for (const auto& observer : observers) observer();
  }

  std::optional<bool> shown = true;
  std::vector<std::function<void()>> observers;
};

struct FakePlatform {
  FakePlatform();

  // The log entries that start with `prefix`.
  std::vector<std::string> callsStartingWith(const std::string& prefix) const;

  CallLog log;
  FakeApplication application{log};
  FakeNotificationCenter notifications{log};
  FakeWorkspace workspace{log};
  FakeSettings settings{log};
  FakeRunLoop runLoop{log};
  FakeProcessInfo processInfo{log};
  FakeAlerts alerts{log};
  FakeStatusHost statusHost;
  platform::Platform platform;
};

}  // namespace ruvu::fake
