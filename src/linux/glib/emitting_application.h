#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "linux/glib/glib_ptr.h"

namespace ruvu::desktop {

// Gets the platform data (an a{sv}) that comes with an activation, an open or an action
// from the bus or the launching process, before GTK emits it: the launcher's or the
// notification service's "activation-token" and "desktop-startup-id" travel there.
using PlatformDataSeen = std::function<void(GVariant* platformData)>;

// A GtkApplication that shows `seen` the platform data of each emission first (GTK's own
// use of it, the startup notification, still happens). `seen` runs under the guard and
// lives as long as the application.
GObjectPtr<GtkApplication> makeEmittingApplication(const char* applicationId,
                                                   GApplicationFlags flags, PlatformDataSeen seen);

}  // namespace ruvu::desktop
