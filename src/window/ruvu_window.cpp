#include "shell/ruvu_app.h"

namespace ruvu {

void RuvuApp::makeWindow() {
  using platform::Command;
  using platform::FontWeight;
  using platform::TextColor;

  window = platform_.application.makeWindow(1240, 820);
  window->setTitle("KELDAN Ruvu");
  window->setMinSize(600, 600);
  window->center();
  window->setDelegate(weak_from_this());

  const auto self = weak_from_this();
  window->addLabel("KELDAN Ruvu", {.size = 14, .weight = FontWeight::Semibold}, TextColor::Default);
  statusLabel = window->addLabel("Sign in to receive chats and tickets",
                                 {.size = 12, .weight = FontWeight::Regular}, TextColor::Secondary);
  window->addSpacer(250);
  alertLabel = window->addLabel("● Alerts off", {.size = 12, .weight = FontWeight::Semibold},
                                TextColor::Default);
  notificationButton =
      window->addButton("Enable notifications", Command::ToggleNotifications, self);
  window->addButton("Test alert", Command::TestAlert, self);
  window->addImageButton("gearshape", "Connection settings", "Connection settings",
                         Command::Connection, self);

  web = window->makeWebView(weak_from_this());
  window->layOut({.spacing = 14, .top = 10, .side = 18, .height = 32, .webGap = 10});
  window->makeKeyAndOrderFront();
}

}  // namespace ruvu
