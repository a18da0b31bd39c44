/*
 * Keeps one libdbusmenu server for the object's whole life and changes only the root item it
 * serves when another menu is shown.
 */
#include "linux/desktop/tray_menu_export.h"

#include <libdbusmenu-glib/server.h>
#include <libdbusmenu-gtk/parser.h>

#include <utility>

namespace ruvu::desktop {

TrayMenuExport::TrayMenuExport(std::string path)
    : path_(std::move(path)),
      server_(GObjectPtr<GObject>::adopt(G_OBJECT(dbusmenu_server_new(path_.c_str())))) {}

TrayMenuExport::~TrayMenuExport() = default;

void TrayMenuExport::show(GtkWidget* menu) {
  // A null menu, or one that parses to nothing, leaves the earlier root in place.
  if (!server_ || menu == nullptr) return;
  // The server takes a reference of its own to the root.
  const auto root = GObjectPtr<GObject>::adopt(G_OBJECT(dbusmenu_gtk_parse_menu_structure(menu)));
  if (root) dbusmenu_server_set_root(DBUSMENU_SERVER(server_.get()), DBUSMENU_MENUITEM(root.get()));
}

}  // namespace ruvu::desktop
