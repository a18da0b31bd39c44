#pragma once

#include <gtk/gtk.h>

#include "linux/glib/glib_ptr.h"
#include "platform/services.h"

namespace ruvu::desktop {

// Modal GtkMessageDialogs, over the program's visible window when there is one. The
// dialog's own loop runs the main context, so timers keep firing while it is open.
class DialogAlerts final : public platform::Alerts {
 public:
  explicit DialogAlerts(GtkApplication* application);

  platform::AlertResponse runModal(const platform::AlertSpec& alert) override;

 private:
  GtkWindow* visibleWindow() const;

  GObjectPtr<GtkApplication> application_;
};

}  // namespace ruvu::desktop
