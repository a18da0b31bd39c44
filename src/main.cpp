// KELDAN Ruvu: the desk in one window, its notifications on the desktop.

#include <memory>

#include "app/ruvu_app.h"
#include "linux/desktop_platform.h"
#include "linux/web/page_rights.h"
#include "platform/platform.h"

int main(int argc, char* argv[]) {
  ruvu::desktop::removeEngineOverrides();
  ruvu::desktop::DesktopPlatform desktop(argc, argv);
  ruvu::platform::Platform platform = desktop.platform();
  const auto controller = std::make_shared<ruvu::RuvuApp>(platform);
  platform.application.setDelegate(controller);
  return platform.application.run();
}
