#pragma once

#include <gtk/gtk.h>

#include <string>

#include "linux/glib/glib_ptr.h"

namespace ruvu::desktop {

// A GtkMenu as a tray host reads it: exported at `path` on the session bus over
// com.canonical.dbusmenu by libdbusmenu, which follows the menu's items (labels, check
// marks, sensitivity) and activates an item when the host's click on it arrives.
class TrayMenuExport {
 public:
  explicit TrayMenuExport(std::string path);
  TrayMenuExport(const TrayMenuExport&) = delete;
  TrayMenuExport& operator=(const TrayMenuExport&) = delete;
  ~TrayMenuExport();

  const std::string& path() const { return path_; }
  // Exports `menu` in place of the one exported before.
  void show(GtkWidget* menu);

 private:
  std::string path_;
  GObjectPtr<GObject> server_;
};

}  // namespace ruvu::desktop
