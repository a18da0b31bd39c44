#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/application.h"

namespace ruvu {

// Creates the desk window, not yet shown: 1240 × 820 points, at least 600 × 600, centred
// on its screen, titled `title`, with `delegate` answering its close requests.
std::shared_ptr<platform::Window> makeDeskWindow(platform::Application& app,
                                                 const std::string& title,
                                                 std::weak_ptr<platform::WindowDelegate> delegate);

// The window's title: the program's name, led by the count of notified events the agent
// has not seen while there are any ("(3) KELDAN Ruvu"). The count goes first so that a
// narrow task bar button or window list, which cuts a title at its end, still shows it.
std::string windowTitle(std::int64_t unseen);

// The header bar's controls whose texts change while the program runs.
struct HeaderBar {
  std::shared_ptr<platform::TextField> statusLabel;  // the connection state
  std::shared_ptr<platform::TextField> alertLabel;   // the notification state
  std::shared_ptr<platform::Button> notificationButton;
};

// Fills the header bar, left to right: the program's name, the connection state, a spacer
// that takes the free width, the notification state, the notification switch, Test alert
// and the connection settings (the gear). The buttons send their commands to `target`.
HeaderBar addHeaderBar(platform::Window& window,
                       const std::weak_ptr<platform::CommandTarget>& target);

// Creates the web view below the header bar and lays the bar and the view out.
std::shared_ptr<platform::WebView> addDeskWebView(
    platform::Window& window, std::weak_ptr<platform::WebViewDelegate> delegate);

}  // namespace ruvu
