#include "shell/ruvu_app.h"
#include "ground/texts.h"
#include "shell/zoom.h"
#include "window/desk_window.h"

namespace ruvu {

void RuvuApp::makeWindow() {
  window = makeDeskWindow(platform_.application, texts::kProgramName, weak_from_this());
  auto header = addHeaderBar(*window, weak_from_this());
  statusLabel = std::move(header.statusLabel);
  alertLabel = std::move(header.alertLabel);
  notificationButton = std::move(header.notificationButton);
  web = addDeskWebView(*window, weak_from_this());
  // The engine starts every page at the actual size; a stored level is applied over it.
  zoomLevel_ = storedZoomLevel(platform_.settings);
  if (zoomLevel_ != kActualSize) web->setZoomLevel(zoomLevel_);
}

}  // namespace ruvu
