/*
 * Builds the desktop's service adapters as members of one heap-allocated struct and hands them out
 * as a platform::Platform of references, which stay good only while the DesktopPlatform lives.
 */
#include "linux/desktop_platform.h"

#include "linux/desktop/application.h"
#include "linux/desktop/dialogs.h"
#include "linux/desktop/status_host_watch.h"
#include "linux/desktop/user_language.h"
#include "linux/notifications/notification_center.h"
#include "linux/services/application_hold.h"
#include "linux/services/desktop_workspace.h"
#include "linux/services/main_loop.h"
#include "linux/services/settings_file.h"

namespace ruvu::desktop {

struct DesktopPlatform::Impl {
  Impl(int argc, char** argv)
      : application(argc, argv, activation),
        processInfo(G_APPLICATION(application.gtkApplication())),
        alerts(application.gtkApplication()),
        notifications(activation, G_ACTION_MAP(application.gtkApplication())) {}

  platform::Platform services() {
    return platform::Platform{
        .application = application,
        .notifications = notifications,
        .workspace = workspace,
        .settings = settings,
        .runLoop = runLoop,
        .processInfo = processInfo,
        .alerts = alerts,
        .statusHost = statusHost,
    };
  }

  // First: the language is chosen before GTK starts and before any text is made.
  UserLanguage language;
  // Stays above application and notifications, whose constructors take it: members are built in
  // declaration order and destroyed in reverse, so it also outlives both.
  PendingActivation activation;
  // Stays above processInfo, alerts and notifications, which are built from its gtkApplication().
  DesktopApplication application;
  SettingsFile settings;
  MainLoopRunLoop runLoop;
  HoldProcessInfo processInfo;
  DesktopWorkspace workspace;
  DialogAlerts alerts;
  DesktopNotifications notifications;
  StatusHostWatch statusHost;
};

// services_ is filled from impl_, so the header must keep impl_ declared first.
DesktopPlatform::DesktopPlatform(int argc, char** argv)
    : impl_(std::make_unique<Impl>(argc, argv)), services_(impl_->services()) {}

// Defaulted here rather than in the header because unique_ptr can delete Impl only where the type
// is complete.
DesktopPlatform::~DesktopPlatform() = default;

PendingActivation& DesktopPlatform::activation() {
  return impl_->activation;
}

}  // namespace ruvu::desktop
