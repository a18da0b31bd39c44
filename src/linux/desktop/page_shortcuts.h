#pragma once

#include <gtk/gtk.h>

#include "linux/glib/signals.h"

namespace ruvu::desktop {

// Whether the key is one of the editing shortcuts a web page may answer itself: Ctrl+Z,
// Ctrl+Shift+Z, Ctrl+X, Ctrl+C, Ctrl+V and Ctrl+A (any other modifier makes it another key).
bool isPageEditingKey(guint keyval, GdkModifierType state);

// Lets the page answer the editing shortcuts first, as a browser does, while the web view
// has the focus: the key goes to the page, and only if the page leaves it unhandled (the
// web view hands such a key back to the window) do the menu's accelerators run. Other
// keys, and every key while another widget has the focus, keep GTK's order (accelerators
// first).
[[nodiscard]] SignalConnection givePageItsEditingKeys(GtkWindow* window);

}  // namespace ruvu::desktop
