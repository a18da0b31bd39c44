#pragma once

#include "platform/application.h"
#include "platform/notification_center.h"
#include "platform/services.h"
#include "platform/status_host.h"

namespace ruvu::platform {

// The platform services the controller talks to; owned by `main` for the whole run.
struct Platform {
  Application& application;
  NotificationCenter& notifications;
  Workspace& workspace;
  SettingsStore& settings;
  RunLoop& runLoop;
  ProcessInfo& processInfo;
  Alerts& alerts;
  StatusHost& statusHost;
};

}  // namespace ruvu::platform
