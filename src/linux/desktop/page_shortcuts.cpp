/*
 * Offers a few editing keys to the focused web view before the window's accelerators see them, by
 * handling the window's key-press-event ahead of GTK's own handler.
 */
#include "linux/desktop/page_shortcuts.h"

#include <webkit2/webkit2.h>

namespace ruvu::desktop {

bool isPageEditingKey(guint keyval, GdkModifierType state) {
  // Drops the Caps Lock, Num Lock and mouse button bits, which would make the exact comparisons
  // below fail.
  const auto modifiers = GdkModifierType(state & gtk_accelerator_get_default_mod_mask());
  const auto ctrl = GDK_CONTROL_MASK;
  const auto ctrlShift = GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  // With Shift held the key arrives as GDK_KEY_Z, so it is lowered before the comparison.
  const guint key = gdk_keyval_to_lower(keyval);
  if (key == GDK_KEY_z) return modifiers == ctrl || modifiers == ctrlShift;
  if (key == GDK_KEY_x || key == GDK_KEY_c || key == GDK_KEY_v || key == GDK_KEY_a) {
    return modifiers == ctrl;
  }
  return false;
}

SignalConnection givePageItsEditingKeys(GtkWindow* window) {
  return connectSignal(window, "key-press-event",
                       [](GtkWidget* widget, GdkEventKey* event) -> gboolean {
                         GtkWindow* toplevel = GTK_WINDOW(widget);
                         GtkWidget* focus = gtk_window_get_focus(toplevel);
                         if (focus == nullptr || !WEBKIT_IS_WEB_VIEW(focus)) return FALSE;
                         if (!isPageEditingKey(event->keyval, GdkModifierType(event->state))) {
                           return FALSE;
                         }
                         // The web view takes the key for the page; a key the page left
                         // unhandled comes back here, and the web view then declines it.
                         if (gtk_window_propagate_key_event(toplevel, event)) return TRUE;
                         // When no accelerator takes the key either, the FALSE returned here lets
                         // GTK's default handler run.
                         return gtk_window_activate_key(toplevel, event);
                       });
}

}  // namespace ruvu::desktop
