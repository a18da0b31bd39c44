// KELDAN Ruvu: the desk in one window, its notifications on the desktop.

#include <memory>

#include "linux/desktop_notifications.h"
#include "linux/desktop_platform.h"
#include "platform/platform.h"
#include "shell/ruvu_app.h"

int main(int argc, char* argv[]) {
  ruvu::desktop::DesktopPlatform desktop(argc, argv);
  ruvu::desktop::DesktopNotifications notifications(desktop.activation());
  ruvu::platform::Platform platform{
      .application = desktop.application(),
      .notifications = notifications,
      .workspace = desktop.workspace(),
      .settings = desktop.settings(),
      .runLoop = desktop.runLoop(),
      .processInfo = desktop.processInfo(),
      .alerts = desktop.alerts(),
  };

  ruvu::platform::Application& app = platform.application;
  const auto delegate = std::make_shared<ruvu::RuvuApp>(platform);
  app.setDelegate(delegate);
  return app.run();
}
