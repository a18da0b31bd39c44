#pragma once

// The places where GLib or GTK 3 need more than the obvious call, or differ between
// versions, kept together so that each adapter reads straight. (The web engine's own are
// beside the code that meets them, in src/linux/web/.)

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <optional>
#include <string>

#include "linux/glib/glib_ptr.h"

namespace ruvu::desktop::quirks {

// GLib 2.74 renamed the empty flag set of GApplication and deprecated the old name.
#if GLIB_CHECK_VERSION(2, 74, 0)
inline constexpr GApplicationFlags kApplicationFlags = G_APPLICATION_DEFAULT_FLAGS;
#else
inline constexpr GApplicationFlags kApplicationFlags = G_APPLICATION_FLAGS_NONE;
#endif

// Whether `token` can let a window come forward: an XDG activation token or a real startup
// id. GTK's own rule tells the fake ids apart, "_TIME" and a timestamp, which carry only the
// time of the request (GNOME Shell 43 hands "_TIME0" with a notification's click).
inline bool isActivationToken(const std::optional<std::string>& token) {
  return token && !token->empty() && token->rfind("_TIME", 0) != 0;
}

// Presents a window, first handing GTK the activation token (X11 startup id or Wayland
// XDG activation token) that lets the window come forward over the application that had
// the focus. GTK takes the token only through gtk_window_set_startup_id.
//
// On Wayland without such a token, a window already on screen (behind another
// application's, or minimised) would stay where it is: GNOME Shell 43's compositor refuses
// the token GTK asks for itself and only marks the window as wanting attention. A window
// it maps, though, takes the focus, so that window is mapped anew. It stays shown
// throughout (no "hide", nothing of it is destroyed), and keeps its size and state.
inline void presentWindow(GtkWindow* window, const std::optional<std::string>& token) {
#ifdef GDK_WINDOWING_WAYLAND
  GtkWidget* widget = GTK_WIDGET(window);
  if (!isActivationToken(token) && GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(widget)) &&
      gtk_widget_get_mapped(widget) != FALSE && gtk_window_is_active(window) == FALSE) {
    gtk_widget_unmap(widget);
    gtk_widget_map(widget);
  }
#endif
  if (token && !token->empty()) gtk_window_set_startup_id(window, token->c_str());
  gtk_window_present(window);
}

}  // namespace ruvu::desktop::quirks
