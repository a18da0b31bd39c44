#pragma once

#include <memory>

#include "linux/activation/pending_activation.h"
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
  platform::Platform platform() { return services_; }

  platform::Application& application() { return services_.application; }
  platform::NotificationCenter& notifications() { return services_.notifications; }
  platform::Workspace& workspace() { return services_.workspace; }
  platform::SettingsStore& settings() { return services_.settings; }
  platform::RunLoop& runLoop() { return services_.runLoop; }
  platform::ProcessInfo& processInfo() { return services_.processInfo; }
  platform::Alerts& alerts() { return services_.alerts; }
  platform::StatusHost& statusHost() { return services_.statusHost; }
  // The token a notification click leaves for the window's next presentation.
  PendingActivation& activation();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  platform::Platform services_;
};

}  // namespace ruvu::desktop
