#include "linux/desktop_platform.h"

#include "linux/alerts.h"
#include "linux/desktop_application.h"
#include "linux/process_info.h"
#include "linux/run_loop.h"
#include "linux/settings_file.h"
#include "linux/workspace.h"

namespace ruvu::desktop {

struct DesktopPlatform::Impl {
  Impl(int argc, char** argv)
      : application(argc, argv, activation),
        processInfo(G_APPLICATION(application.gtkApplication())),
        alerts(application.gtkApplication()) {}

  PendingActivation activation;
  DesktopApplication application;
  SettingsFile settings;
  MainLoopRunLoop runLoop;
  HoldProcessInfo processInfo;
  DesktopWorkspace workspace;
  DialogAlerts alerts;
};

DesktopPlatform::DesktopPlatform(int argc, char** argv)
    : impl_(std::make_unique<Impl>(argc, argv)) {}

DesktopPlatform::~DesktopPlatform() = default;

platform::Application& DesktopPlatform::application() {
  return impl_->application;
}
platform::Workspace& DesktopPlatform::workspace() {
  return impl_->workspace;
}
platform::SettingsStore& DesktopPlatform::settings() {
  return impl_->settings;
}
platform::RunLoop& DesktopPlatform::runLoop() {
  return impl_->runLoop;
}
platform::ProcessInfo& DesktopPlatform::processInfo() {
  return impl_->processInfo;
}
platform::Alerts& DesktopPlatform::alerts() {
  return impl_->alerts;
}
PendingActivation& DesktopPlatform::activation() {
  return impl_->activation;
}

}  // namespace ruvu::desktop
