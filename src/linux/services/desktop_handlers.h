#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "linux/glib/dbus.h"
#include "linux/glib/glib_ptr.h"
#include "platform/services.h"

namespace ruvu::desktop {

// The desktop around the program, through GIO: default handlers for addresses, the
// desktop's own notification settings, and logind's wake from sleep on the system bus.
class DesktopWorkspace final : public platform::Workspace {
 public:
  DesktopWorkspace();
  DesktopWorkspace(const DesktopWorkspace&) = delete;
  DesktopWorkspace& operator=(const DesktopWorkspace&) = delete;
  ~DesktopWorkspace() override;

  bool openURL(const std::string& url) override;
  bool openNotificationSettings() override;
  void observeWake(std::function<void()> woke) override;

 private:
  static void onSystemBus(GObject* source, GAsyncResult* result, gpointer self);
  static void onPrepareForSleep(GDBusConnection* connection, const gchar* sender, const gchar* path,
                                const gchar* interface, const gchar* signal, GVariant* parameters,
                                gpointer self);

  std::vector<std::function<void()>> observers_;
  GObjectPtr<GCancellable> cancellable_;
  bool busRequested_ = false;
  DBusSignalSubscription sleepSignal_;
};

}  // namespace ruvu::desktop
