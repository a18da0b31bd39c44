#pragma once

#include <memory>

#include "linux/pending_activation.h"
#include "platform/application.h"
#include "platform/services.h"

namespace ruvu::desktop {

// The GTK 3 / WebKitGTK desktop: one GtkApplication (id com.keldanruvu.Ruvu) and the
// adapters for every platform service but the notification center.
class DesktopPlatform {
 public:
  DesktopPlatform(int argc, char** argv);
  DesktopPlatform(const DesktopPlatform&) = delete;
  DesktopPlatform& operator=(const DesktopPlatform&) = delete;
  ~DesktopPlatform();

  platform::Application& application();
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
