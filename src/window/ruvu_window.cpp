#include "shell/ruvu_app.h"
#include "shell/texts.h"
#include "window/desk_window.h"

namespace ruvu {

void RuvuApp::makeWindow() {
  window = makeDeskWindow(platform_.application, texts::kProgramName, weak_from_this());
  auto header = addHeaderBar(*window, weak_from_this());
  statusLabel = std::move(header.statusLabel);
  alertLabel = std::move(header.alertLabel);
  notificationButton = std::move(header.notificationButton);
  web = addDeskWebView(*window, weak_from_this());
}

}  // namespace ruvu
