#include "linux/desktop_platform.h"

#include "linux/desktop/application.h"
#include "linux/desktop/dialogs.h"
#include "linux/notifications/notification_center.h"
#include "linux/services/application_hold.h"
#include "linux/services/desktop_handlers.h"
#include "linux/services/main_loop.h"
#include "linux/services/settings_file.h"

namespace ruvu::desktop {

struct DesktopPlatform::Impl {
  Impl(int argc, char** argv)
      : application(argc, argv, activation),
        processInfo(G_APPLICATION(application.gtkApplication())),
        alerts(application.gtkApplication()),
        notifications(activation) {}

  PendingActivation activation;
  DesktopApplication application;
  SettingsFile settings;
  MainLoopRunLoop runLoop;
  HoldProcessInfo processInfo;
  DesktopWorkspace workspace;
  DialogAlerts alerts;
  DesktopNotifications notifications;
};

DesktopPlatform::DesktopPlatform(int argc, char** argv)
    : impl_(std::make_unique<Impl>(argc, argv)) {}

DesktopPlatform::~DesktopPlatform() = default;

platform::Platform DesktopPlatform::platform() {
  return platform::Platform{
      .application = impl_->application,
      .notifications = impl_->notifications,
      .workspace = impl_->workspace,
      .settings = impl_->settings,
      .runLoop = impl_->runLoop,
      .processInfo = impl_->processInfo,
      .alerts = impl_->alerts,
  };
}

platform::Application& DesktopPlatform::application() {
  return impl_->application;
}
platform::NotificationCenter& DesktopPlatform::notifications() {
  return impl_->notifications;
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
