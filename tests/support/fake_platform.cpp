/*
 * Plays the desktop for tests of the controller: calls made through the platform interfaces change
 * plain fields that a test can read, and most leave a line of text in one shared log, so their
 * order can be checked as well. Nothing is finished on its own. Completions for scripts,
 * clearings, permission requests, settings reads and added notifications are stored until the test
 * answers them, and posted work waits for drain(). Other methods play the user, such as choosing a
 * menu item, pressing a header button or closing the window, and reach the program through weakly
 * held targets and delegates.
 */
#include "support/fake_platform.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace ruvu::fake {
namespace {

std::string nameOf(platform::Command command) {
  return std::string(platform::commandName(command));
}

std::string nameOf(platform::TrayImage image) {
  switch (image) {
    case platform::TrayImage::ProgramIcon:
      return "ProgramIcon";
  }
  // Reached only by a value outside the cases above. Without a default in the switch, a compiler
  // can warn when an enumerator is added and not named here.
  return "?";
}

std::string nameOf(platform::HeaderImage image) {
  switch (image) {
    case platform::HeaderImage::ConnectionSettings:
      return "ConnectionSettings";
  }
  return "?";
}

// The quotes keep an empty text visible in the log, as in statusItem.setButtonTitle(""). Quotes
// inside the text are not escaped.
std::string quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// The one element of `range` that `matches`; throws when there is none or more than one,
// so that a lookup can never silently pick the wrong control.
template <typename Range, typename Match>
auto& onlyOne(const Range& range, Match matches, const std::string& what) {
  // The result is a reference into the searched container, so it holds only as long as that
  // element stays where it is.
  const auto found = std::find_if(range.begin(), range.end(), matches);
  if (found == range.end()) throw std::out_of_range("no " + what);
  // Searches again from just behind the first match. The step past it is valid because the end was
  // ruled out above.
  if (std::find_if(std::next(found), range.end(), matches) != range.end()) {
    throw std::out_of_range("more than one " + what);
  }
  return *found;
}

}  // namespace

// ---- Menus

FakeMenuItem::FakeMenuItem(CallLog& log, std::string title,
                           std::optional<platform::Command> command, std::string key,
                           bool separator)
    : title(std::move(title)),
      command(command),
      keyEquivalent(std::move(key)),
      separator(separator),
      log_(log) {}

void FakeMenuItem::setTitle(const std::string& newTitle) {
  title = newTitle;
  log_.push_back("menuItem.setTitle(" + quoted(newTitle) + ")");
}

void FakeMenuItem::setState(bool state) {
  on = state;
  log_.push_back(std::string("menuItem.setState(") + (state ? "on" : "off") + ")");
}

void FakeMenuItem::setEnabled(bool state) {
  enabled = state;
  log_.push_back(std::string("menuItem.setEnabled(") + (state ? "yes" : "no") + ")");
}

void FakeMenuItem::setTarget(std::weak_ptr<platform::CommandTarget> newTarget) {
  target = std::move(newTarget);
  // Records that a target was given at all, which the weak pointer cannot tell once its object is
  // gone or when an empty one was passed.
  hasTarget = true;
  // A separator has an empty title, so it is logged by the word instead of by empty quotes.
  log_.push_back("menuItem.setTarget(" + (separator ? std::string("separator") : quoted(title)) +
                 ")");
}

void FakeMenuItem::setSubmenu(std::unique_ptr<platform::Menu> menu) {
  submenu = std::move(menu);
  log_.push_back("menuItem.setSubmenu(" + quoted(title) + ")");
}

// Plays a click on the item. An item that is disabled or has no command does nothing, and so does
// one whose target no longer exists. The locked pointer keeps the target alive while it performs
// the command.
void FakeMenuItem::choose() const {
  if (!command || !enabled) return;
  if (const auto receiver = target.lock()) receiver->perform(*command);
}

std::shared_ptr<platform::MenuItem> FakeMenu::addItem(const std::string& itemTitle,
                                                      std::optional<platform::Command> command,
                                                      const std::string& keyEquivalent) {
  log_.push_back("menu.addItem(" + quoted(itemTitle) + ", " +
                 (command ? nameOf(*command) : std::string("none")) + ", " + quoted(keyEquivalent) +
                 ")");
  auto item = std::make_shared<FakeMenuItem>(log_, itemTitle, command, keyEquivalent, false);
  // The menu and the caller share the item, so a title or state the program sets later is what a
  // lookup through the menu sees.
  entries.push_back(item);
  return item;
}

std::shared_ptr<platform::MenuItem> FakeMenu::addSeparator() {
  log_.push_back("menu.addSeparator()");
  auto item = std::make_shared<FakeMenuItem>(log_, "", std::nullopt, "", true);
  // Separators take a place among the entries, so they count when a test checks positions.
  entries.push_back(item);
  return item;
}

std::vector<std::shared_ptr<platform::MenuItem>> FakeMenu::items() const {
  // The list is a copy but its pointers lead to the same items: changing an item shows in the
  // menu, changing the list does not.
  return {entries.begin(), entries.end()};
}

// The first match wins, unlike in itemFor(), which refuses duplicates. An empty title finds the
// first untitled entry, and that can be a separator.
FakeMenuItem& FakeMenu::itemTitled(const std::string& wanted) const {
  for (const auto& entry : entries) {
    if (entry->title == wanted) return *entry;
  }
  throw std::out_of_range("no menu item titled " + wanted);
}

// Looks through this menu's own entries and not its submenus. An entry without a command never
// matches, and a command found on two entries throws.
FakeMenuItem& FakeMenu::itemFor(platform::Command wanted) const {
  return *onlyOne(
      entries, [&](const auto& entry) { return entry->command == wanted; },
      "menu item for " + nameOf(wanted));
}

FakeMenu& FakeMenu::submenuTitled(const std::string& wanted) const {
  const auto& holder = itemTitled(wanted);
  if (!holder.submenu) throw std::out_of_range("menu item " + quoted(wanted) + " has no submenu");
  // The cast to a reference throws std::bad_cast if the submenu is not one of these fakes.
  return dynamic_cast<FakeMenu&>(*holder.submenu);
}

void FakeStatusItem::setImage(platform::TrayImage newImage, const std::string& description) {
  image = newImage;
  imageDescription = description;
  log_.push_back("statusItem.setImage(" + nameOf(newImage) + ", " + quoted(description) + ")");
}

void FakeStatusItem::setButtonTitle(const std::string& title) {
  buttonTitle = title;
  log_.push_back("statusItem.setButtonTitle(" + quoted(title) + ")");
}

void FakeStatusItem::setCount(std::int64_t newCount) {
  // The number is kept as given: 150 stays 150, with no shortening to "99+" here.
  count = newCount;
  log_.push_back("statusItem.setCount(" + std::to_string(newCount) + ")");
}

void FakeStatusItem::setToolTip(const std::string& text) {
  toolTip = text;
  log_.push_back("statusItem.setToolTip(" + quoted(text) + ")");
}

void FakeStatusItem::setAttention(bool on) {
  attention = on;
  log_.push_back(std::string("statusItem.setAttention(") + (on ? "on" : "off") + ")");
}

void FakeStatusItem::setMenu(std::unique_ptr<platform::Menu> newMenu) {
  // The menu held before is destroyed here, so references a test took from it must be fetched
  // again.
  menu = std::move(newMenu);
  log_.push_back("statusItem.setMenu()");
}

// ---- Window

void FakeTextField::setText(const std::string& newText) {
  text_ = newText;
  log_.push_back(name_ + ".setText(" + quoted(newText) + ")");
}

void FakeTextField::setTextColor(platform::TextColor newColor) {
  color = newColor;
  // Colours are logged by their numeric value, so reordering the enum changes the expected
  // entries.
  log_.push_back(name_ + ".setTextColor(" + std::to_string(static_cast<int>(newColor)) + ")");
}

void FakeButton::setTitle(const std::string& newTitle) {
  title = newTitle;
  log_.push_back("button.setTitle(" + quoted(newTitle) + ")");
}

// Only records the request. currentURL stays as it was, so a test that needs a page to be shown
// sets it separately.
void FakeWebView::load(const std::string& url, std::chrono::seconds timeout) {
  loads.push_back(url);
  timeouts.push_back(timeout);
  log_.push_back("web.load(" + quoted(url) + ")");
}

void FakeWebView::callAsyncJavaScript(const std::string& body, std::chrono::seconds timeLimit,
                                      std::function<void(platform::ScriptResult)> done) {
  scripts.push_back(body);
  scriptTimeLimits.push_back(timeLimit);
  // The completion waits for answerScript(), and the time limit is recorded but never runs out
  // here. Answering shortens this queue and not `scripts`: after two calls and one answer there
  // are two bodies and one waiting completion.
  pendingScripts.push_back(std::move(done));
  log_.push_back("web.callAsyncJavaScript()");
}

void FakeWebView::terminateWebProcess() {
  // Only counted: the delegate hears nothing of it from here.
  ++terminated;
  log_.push_back("web.terminateWebProcess()");
}

void FakeWebView::setZoomLevel(double level) {
  zoomLevels.push_back(level);
  // std::to_string writes six decimals, so a level of 1.5 is logged as 1.500000.
  log_.push_back("web.setZoomLevel(" + std::to_string(level) + ")");
}

void FakeWebView::clearWebsiteData(std::function<void()> done) {
  pendingClearings.push_back(std::move(done));
  log_.push_back("web.clearWebsiteData()");
}

void FakeWebView::finishClearing() {
  if (pendingClearings.empty()) throw std::logic_error("no clearing is under way");
  // The completion leaves the queue before it runs, so it may ask for another clearing, which then
  // waits at the back for its own answer.
  auto done = std::move(pendingClearings.front());
  pendingClearings.pop_front();
  done();
}

// Answers the script that has waited longest. A call with none waiting throws, so a test cannot go
// on believing that the program had asked for something.
void FakeWebView::answerScript(const platform::ScriptResult& result) {
  if (pendingScripts.empty()) throw std::logic_error("no script is waiting");
  auto done = std::move(pendingScripts.front());
  pendingScripts.pop_front();
  done(result);
}

void FakeWindow::setTitle(const std::string& newTitle) {
  title = newTitle;
  log_.push_back("window.setTitle(" + quoted(newTitle) + ")");
}

void FakeWindow::setMinSize(int w, int h) {
  minWidth = w;
  minHeight = h;
  log_.push_back("window.setMinSize(" + std::to_string(w) + "x" + std::to_string(h) + ")");
}

void FakeWindow::center() {
  centered = true;
  log_.push_back("window.center()");
}

void FakeWindow::setDelegate(std::weak_ptr<platform::WindowDelegate> newDelegate) {
  delegate = std::move(newDelegate);
  log_.push_back("window.setDelegate()");
}

std::shared_ptr<platform::TextField> FakeWindow::addLabel(const std::string& text,
                                                          const platform::Font& font,
                                                          platform::TextColor color) {
  log_.push_back("window.addLabel(" + quoted(text) + ")");
  auto label = std::make_shared<FakeTextField>(log_, text, color);
  // The text stored here stays the first one while the label's own text changes, and
  // labelCreatedWith() depends on that.
  header.push_back({.kind = "label", .text = text, .font = font, .color = color, .label = label});
  return label;
}

void FakeWindow::addSpacer(int huggingPriority) {
  log_.push_back("window.addSpacer()");
  // Spacers go into the same list as labels and buttons, so the list gives the header's order from
  // first to last.
  header.push_back({.kind = "spacer", .hugging = huggingPriority});
}

std::shared_ptr<platform::Button> FakeWindow::addButton(
    const std::string& text, platform::Command command,
    std::weak_ptr<platform::CommandTarget> target) {
  log_.push_back("window.addButton(" + quoted(text) + ", " + nameOf(command) + ")");
  auto button = std::make_shared<FakeButton>(log_, text);
  // The target is stored with the header entry and not in the button, which is why a press goes
  // through the window.
  header.push_back({.kind = "button",
                    .text = text,
                    .command = command,
                    .target = std::move(target),
                    .button = button});
  return button;
}

void FakeWindow::addImageButton(platform::HeaderImage image, const std::string& description,
                                const std::string& toolTip, platform::Command command,
                                std::weak_ptr<platform::CommandTarget> target) {
  log_.push_back("window.addImageButton(" + nameOf(image) + ", " + nameOf(command) + ")");
  // No button object is stored, so press() can find this entry but buttonFor() passes over it.
  header.push_back({.kind = "imageButton",
                    .command = command,
                    .image = image,
                    .description = description,
                    .toolTip = toolTip,
                    .target = std::move(target)});
}

std::shared_ptr<platform::WebView> FakeWindow::makeWebView(
    std::weak_ptr<platform::WebViewDelegate> webDelegate) {
  log_.push_back("window.makeWebView()");
  // A further call replaces the view that tests reach through `web`; the earlier one lives on only
  // if someone else still holds it.
  web = std::make_shared<FakeWebView>(log_, std::move(webDelegate));
  return web;
}

void FakeWindow::layOut(const platform::HeaderLayout& newLayout) {
  layout = newLayout;
  log_.push_back("window.layOut()");
}

// Also brings back a minimized window. It does not make the window active or tell the delegate: a
// test does that with becomeKey().
void FakeWindow::makeKeyAndOrderFront() {
  visible = true;
  miniaturized = false;
  log_.push_back("window.makeKeyAndOrderFront()");
}

void FakeWindow::orderOut() {
  visible = false;
  miniaturized = false;
  log_.push_back("window.orderOut()");
}

void FakeWindow::miniaturize() {
  // A minimized window still counts as visible, so `miniaturized` has to be read too to know
  // whether it is really on screen.
  visible = true;
  miniaturized = true;
  active = false;
  log_.push_back("window.miniaturize()");
}

void FakeWindow::setUrgent(bool on) {
  urgent = on;
  log_.push_back(std::string("window.setUrgent(") + (on ? "true" : "false") + ")");
}

// Plays a click on a header button, with or without an image. Exactly one entry must carry the
// command, and a target that is gone is passed over silently.
void FakeWindow::press(platform::Command command) const {
  const auto& item = onlyOne(
      header, [&](const HeaderItem& candidate) { return candidate.command == command; },
      "header button for " + nameOf(command));
  if (const auto receiver = item.target.lock()) receiver->perform(command);
}

FakeButton& FakeWindow::buttonFor(platform::Command command) const {
  return *onlyOne(
              header,
              [&](const HeaderItem& item) { return item.button && item.command == command; },
              "push button for " + nameOf(command))
              .button;
}

FakeTextField& FakeWindow::labelCreatedWith(const std::string& firstText) const {
  return *onlyOne(
              header, [&](const HeaderItem& item) { return item.label && item.text == firstText; },
              "label created with " + quoted(firstText))
              .label;
}

// Returns the delegate's answer, or true when there is none. The window's own state is not
// touched, so any hiding seen afterwards was done by the program.
bool FakeWindow::clickClose() const {
  const auto answerer = delegate.lock();
  return answerer ? answerer->windowShouldClose() : true;
}

void FakeWindow::becomeKey() {
  // Set before the delegate is called, so the program already finds the window active when it is
  // told.
  active = true;
  if (const auto answerer = delegate.lock()) answerer->windowDidBecomeKey();
}

// ---- Application

void FakeApplication::setDelegate(std::weak_ptr<platform::ApplicationDelegate> newDelegate) {
  delegate = std::move(newDelegate);
  log_.push_back("application.setDelegate()");
}

// Runs start-up and returns at once instead of looping. The delegate must be set first and still
// be alive, or nothing is started.
int FakeApplication::run() {
  log_.push_back("application.run()");
  if (const auto d = delegate.lock()) d->applicationDidFinishLaunching();
  return 0;
}

void FakeApplication::setActivationPolicy(platform::ActivationPolicy newPolicy) {
  policy = newPolicy;
  log_.push_back("application.setActivationPolicy(" + std::to_string(static_cast<int>(newPolicy)) +
                 ")");
}

void FakeApplication::activateIgnoringOtherApps() {
  ++activations;
  log_.push_back("application.activateIgnoringOtherApps()");
}

void FakeApplication::terminate() {
  // Logged before the delegate is told, so whatever the program does while quitting comes after
  // this entry. The test process itself goes on.
  log_.push_back("application.terminate()");
  terminated = true;
  if (const auto d = delegate.lock()) d->applicationWillTerminate();
}

void FakeApplication::setBadgeCount(std::optional<std::int64_t> count) {
  badge = count;
  // No badge and a badge of zero stay distinct in the log, as "none" and "0".
  log_.push_back("application.setBadgeCount(" +
                 (count ? std::to_string(*count) : std::string("none")) + ")");
}

std::unique_ptr<platform::Menu> FakeApplication::makeMenu(const std::string& title) {
  log_.push_back("application.makeMenu(" + quoted(title) + ")");
  // The caller owns the menu, and it is not kept here until it is handed back, for example through
  // setMainMenu().
  return std::make_unique<FakeMenu>(log_, title);
}

void FakeApplication::setMainMenu(std::unique_ptr<platform::Menu> menu) {
  mainMenu = std::move(menu);
  log_.push_back("application.setMainMenu()");
}

std::shared_ptr<platform::StatusItem> FakeApplication::makeStatusItem() {
  log_.push_back("application.makeStatusItem()");
  statusItem = std::make_shared<FakeStatusItem>(log_);
  // Copied when the item is made, so a test that wants an item without a button must change
  // statusItemHasButton before start-up.
  statusItem->button = statusItemHasButton;
  return statusItem;
}

std::shared_ptr<platform::Window> FakeApplication::makeWindow(int width, int height) {
  log_.push_back("application.makeWindow(" + std::to_string(width) + "x" + std::to_string(height) +
                 ")");
  // `window` follows the newest window, so references a test took earlier may belong to another
  // one.
  window = std::make_shared<FakeWindow>(log_, width, height);
  return window;
}

// ---- Notification center

void FakeNotificationCenter::setDelegate(
    std::weak_ptr<platform::NotificationCenterDelegate> newDelegate) {
  delegate = std::move(newDelegate);
  log_.push_back("notifications.setDelegate()");
}

void FakeNotificationCenter::requestAuthorization(
    std::uint64_t optionBits,
    std::function<void(bool, std::optional<platform::NotificationError>)> done) {
  authorizationOptions.push_back(optionBits);
  // The answer is held back, so a test can look at the program while the question is still open.
  authorizationWaiting.push_back(std::move(done));
  log_.push_back("notifications.requestAuthorization(" + std::to_string(optionBits) + ")");
}

void FakeNotificationCenter::getNotificationSettings(
    std::function<void(platform::NotificationSettings)> done) {
  settingsWaiting.push_back(std::move(done));
  log_.push_back("notifications.getNotificationSettings()");
}

void FakeNotificationCenter::add(
    const platform::NotificationRequest& request,
    std::function<void(std::optional<platform::NotificationError>)> done) {
  // Requests stay in this list after they are answered, so an index keeps naming the same request
  // for answerAdd().
  added.push_back({request, std::move(done)});
  log_.push_back("notifications.add(" + quoted(request.identifier) + ")");
}

void FakeNotificationCenter::removeDeliveredNotification(const std::string& identifier) {
  // Only the identifier is noted. The matching request stays in `added`, so the list shows what
  // was posted and not what is still on display.
  removed.push_back(identifier);
  log_.push_back("notifications.removeDeliveredNotification(" + quoted(identifier) + ")");
}

void FakeNotificationCenter::answerAuthorization(bool granted) {
  if (authorizationWaiting.empty()) throw std::logic_error("no authorization request is waiting");
  auto done = std::move(authorizationWaiting.front());
  authorizationWaiting.pop_front();
  // The answer never carries an error, so a refusal here means that the user said no.
  done(granted, std::nullopt);
}

void FakeNotificationCenter::answerSettings(platform::AuthorizationStatus status,
                                            platform::NotificationSetting sound) {
  // Settings not named here keep their defaults. A test that needs others passes the whole
  // structure to the other overload.
  answerSettings({.authorizationStatus = status, .soundSetting = sound});
}

void FakeNotificationCenter::answerSettings(const platform::NotificationSettings& settings) {
  if (settingsWaiting.empty()) throw std::logic_error("no settings read is waiting");
  auto done = std::move(settingsWaiting.front());
  settingsWaiting.pop_front();
  done(settings);
}

void FakeNotificationCenter::answerAdd(std::size_t index,
                                       std::optional<platform::NotificationError> error) {
  // Completions can be answered in any order here, unlike the queues above. An index past the end
  // throws std::out_of_range.
  const auto& done = added.at(index).done;
  if (!done) throw std::logic_error("that request was added without a completion");
  done(std::move(error));
}

// ---- Workspace, settings, run loop, process info, alerts

bool FakeWorkspace::openURL(const std::string& url) {
  opened.push_back(url);
  log_.push_back("workspace.openURL(" + quoted(url) + ")");
  // Opening always succeeds here, whatever the address.
  return true;
}

bool FakeWorkspace::openFile(const std::string& path) {
  openedFiles.push_back(path);
  log_.push_back("workspace.openFile(" + quoted(path) + ")");
  return true;
}

bool FakeWorkspace::revealFile(const std::string& path) {
  revealedFiles.push_back(path);
  log_.push_back("workspace.revealFile(" + quoted(path) + ")");
  return true;
}

bool FakeWorkspace::openNotificationSettings() {
  // Counts the attempt even when settingsAppExists is false and the caller is told that it failed.
  ++settingsOpened;
  log_.push_back("workspace.openNotificationSettings()");
  return settingsAppExists;
}

bool FakeWorkspace::setStartsAtLogin(bool on) {
  log_.push_back(std::string("workspace.setStartsAtLogin(") + (on ? "true" : "false") + ")");
  // A refused change is already in the log, but leaves `autostart` as it was.
  if (!autostartWritable) return false;
  autostart = on;
  return true;
}

void FakeWorkspace::observeWake(std::function<void()> woke) {
  // Kept for the test to call, which is how it plays the machine waking up.
  wakeObservers.push_back(std::move(woke));
  log_.push_back("workspace.observeWake()");
}

void FakeWorkspace::observeNetwork(std::function<void(bool)> changed) {
  networkObservers.push_back(std::move(changed));
  log_.push_back("workspace.observeNetwork()");
}

std::optional<std::string> FakeSettings::stringForKey(const std::string& key) const {
  // Reads are logged as well as writes, so a test that compares the whole log has to expect them
  // or clear it first.
  log_.push_back("settings.stringForKey(" + quoted(key) + ")");
  const auto it = values.find(key);
  if (it == values.end()) return std::nullopt;
  // A value stored as another type counts as missing: a key holding true gives no string.
  if (const auto* text = std::get_if<std::string>(&it->second)) return *text;
  return std::nullopt;
}

// A missing key, a stored false and a value that is not a bool all give false, so the caller
// cannot tell them apart.
bool FakeSettings::boolForKey(const std::string& key) const {
  log_.push_back("settings.boolForKey(" + quoted(key) + ")");
  const auto it = values.find(key);
  if (it == values.end()) return false;
  if (const auto* flag = std::get_if<bool>(&it->second)) return *flag;
  return false;
}

void FakeSettings::setString(const std::string& key, const std::string& value) {
  // Replaces the old value together with its type: after a string is written over a bool,
  // boolForKey() gives false for that key.
  values[key] = value;
  log_.push_back("settings.setString(" + quoted(key) + ", " + quoted(value) + ")");
}

void FakeSettings::setBool(const std::string& key, bool value) {
  values[key] = value;
  log_.push_back("settings.setBool(" + quoted(key) + ", " + (value ? "true" : "false") + ")");
}

void FakeTimer::schedule() {
  scheduled = true;
  log_.push_back("timer.schedule()");
}

void FakeTimer::invalidate() {
  invalidated = true;
  log_.push_back("timer.invalidate()");
}

void FakeTimer::fire() const {
  // Invalidating is final: scheduling the timer again does not clear the flag, so it still will
  // not tick.
  if (scheduled && !invalidated) tick();
}

std::unique_ptr<platform::Timer> FakeRunLoop::makeRepeatingTimer(std::chrono::milliseconds interval,
                                                                 std::function<void()> tick) {
  log_.push_back("runLoop.makeRepeatingTimer(" + std::to_string(interval.count()) + "ms)");
  auto timer = std::make_unique<FakeTimer>(log_, interval, std::move(tick));
  // The caller owns the timer and this list only borrows it, so an entry may be used only while
  // the program still holds that timer.
  timers.push_back(timer.get());
  return timer;
}

void FakeRunLoop::post(std::function<void()> work) {
  // Work never runs inside post(), so the caller finishes first, as it would on a real loop.
  queued.push_back(std::move(work));
  log_.push_back("runLoop.post()");
}

void FakeRunLoop::drain() {
  // The queue is looked at again after each piece of work, so work posted meanwhile runs in the
  // same drain. Work that always posts itself again would never let this end.
  while (!queued.empty()) {
    auto work = std::move(queued.front());
    queued.pop_front();
    work();
  }
}

std::shared_ptr<platform::Activity> FakeProcessInfo::beginActivity(std::uint64_t options,
                                                                   const std::string& reason) {
  log_.push_back("processInfo.beginActivity(" + std::to_string(options) + ", " + quoted(reason) +
                 ")");
  auto activity = std::make_shared<FakeActivity>(options, reason);
  // Holding a share keeps the activity readable after the program has let go of its own.
  begun.push_back(activity);
  return activity;
}

void FakeProcessInfo::endActivity(platform::Activity& activity) {
  // A count and not a flag, so ending the same activity twice shows as 2.
  ++dynamic_cast<FakeActivity&>(activity).ended;
  log_.push_back("processInfo.endActivity()");
}

platform::AlertResponse FakeAlerts::runModal(const platform::AlertSpec& alert) {
  shown.push_back(alert);
  log_.push_back("alerts.runModal(" + quoted(alert.message) + ")");
  // With no answer prepared, the alert returns a default response. Prepared answers are used up in
  // order, one for each alert.
  if (answers.empty()) return {};
  auto answer = answers.front();
  answers.pop_front();
  return answer;
}

// Wires `platform` to this object's own fakes, so what the program calls through it lands where
// the test looks.
FakePlatform::FakePlatform()
    : platform{.application = application,
               .notifications = notifications,
               .workspace = workspace,
               .settings = settings,
               .runLoop = runLoop,
               .processInfo = processInfo,
               .alerts = alerts,
               .statusHost = statusHost} {}

// Returns copies of the matching entries in call order, or an empty list. The dot matters in a
// prefix: "menu." finds menu.addItem but not menuItem.setTitle.
std::vector<std::string> FakePlatform::callsStartingWith(const std::string& prefix) const {
  std::vector<std::string> found;
  for (const auto& call : log) {
    if (call.starts_with(prefix)) found.push_back(call);
  }
  return found;
}

}  // namespace ruvu::fake
