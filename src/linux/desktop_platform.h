#pragma once

#include <memory>

#include "linux/desktop/pending_activation.h"
#include "platform/application.h"
#include "platform/notification_center.h"
#include "platform/platform.h"
#include "platform/services.h"

namespace ruvu::desktop {

// The GTK 3 / WebKitGTK desktop: one GtkApplication (id com.keldanruvu.Ruvu) and the
// adapters for every platform service, the notification center included.
class DesktopPlatform {
 public:
  DesktopPlatform(int argc, char** argv);
  DesktopPlatform(const DesktopPlatform&) = delete;
  DesktopPlatform& operator=(const DesktopPlatform&) = delete;
  ~DesktopPlatform();

  // The references the controller is given.
  platform::Platform platform();

  platform::Application& application();
  platform::NotificationCenter& notifications();
  platform::Workspace& workspace();
  platform::SettingsStore& settings();
  platform::RunLoop& runLoop();
  platform::ProcessInfo& processInfo();
  platform::Alerts& alerts();
  // The token a notification click leaves for the window's next presentation.
  PendingActivation& activation();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ruvu::desktop
