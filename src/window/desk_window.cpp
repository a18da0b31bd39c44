/*
 * Builds the desk window in steps the caller runs in order: the window itself, then the header
 * bar's controls, then the web view, whose step also lays everything out. Nothing is kept here
 * between steps; the caller holds what they return. The title text is worked out apart, from the
 * unseen count alone.
 */
#include "window/desk_window.h"
#include "ground/texts.h"

#include <utility>

namespace ruvu {
namespace {

constexpr int kWidth = 1240;
constexpr int kHeight = 820;
constexpr int kMinWidth = 600;
constexpr int kMinHeight = 600;
constexpr platform::HeaderLayout kHeaderLayout{
    .spacing = 14, .top = 10, .side = 18, .height = 32, .webGap = 10};

}  // namespace

std::string windowTitle(std::int64_t unseen) {
  // Zero and negative counts both give the bare name, so a title never starts with "(0)".
  if (unseen <= 0) return texts::kProgramName;
  std::string title(1, '(');
  title += std::to_string(unseen);
  title += ") ";
  title += texts::kProgramName;
  return title;
}

std::shared_ptr<platform::Window> makeDeskWindow(platform::Application& app,
                                                 const std::string& title,
                                                 std::weak_ptr<platform::WindowDelegate> delegate) {
  auto window = app.makeWindow(kWidth, kHeight);
  window->setTitle(title);
  window->setMinSize(kMinWidth, kMinHeight);
  window->center();
  // The delegate is passed weakly because the app that serves as delegate also owns the window; a
  // strong pointer would keep both alive for good.
  window->setDelegate(std::move(delegate));
  return window;
}

HeaderBar addHeaderBar(platform::Window& window,
                       const std::weak_ptr<platform::CommandTarget>& target) {
  using platform::Command;
  using platform::FontWeight;
  using platform::TextColor;

  HeaderBar bar;
  window.addLabel(texts::kProgramName, {.size = 14, .weight = FontWeight::Semibold},
                  TextColor::Default);
  bar.statusLabel = window.addLabel(
      texts::kSignInToReceive, {.size = 12, .weight = FontWeight::Regular}, TextColor::Secondary);
  // Controls appear in the order they are added: those before this spacer stay at the left, those
  // after it are pushed to the right.
  window.addSpacer(platform::kLowHuggingPriority);
  bar.alertLabel = window.addLabel(texts::kAlertsOff, {.size = 12, .weight = FontWeight::Semibold},
                                   TextColor::Default);
  // A screen reader says what each line is, and reads the connection status out whenever
  // it changes, as a status bar's.
  bar.statusLabel->describeForScreenReaders(texts::kConnectionStatus, true);
  bar.alertLabel->describeForScreenReaders(texts::kNotificationState, false);
  bar.notificationButton =
      window.addButton(texts::kEnableNotifications, Command::ToggleNotifications, target);
  window.addButton(texts::kTestAlert, Command::TestAlert, target);
  window.addImageButton(platform::HeaderImage::ConnectionSettings, texts::kConnectionSettings,
                        texts::kConnectionSettings, Command::Connection, target);
  return bar;
}

std::shared_ptr<platform::WebView> addDeskWebView(
    platform::Window& window, std::weak_ptr<platform::WebViewDelegate> delegate) {
  // The view has to exist before layOut runs, so that one pass places it together with the header
  // controls added earlier.
  auto web = window.makeWebView(std::move(delegate));
  window.layOut(kHeaderLayout);
  return web;
}

}  // namespace ruvu
