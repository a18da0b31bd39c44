#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "linux/glib/glib_ptr.h"
#include "linux/glib/signals.h"

namespace ruvu::desktop {

// The tray item on an X11 desktop whose tray takes only old-style icons (XEmbed, the
// system tray selection) and no StatusNotifierItem: a GtkStatusIcon with the item's drawn
// image, its words as the tool tip, the menu on a right click and `activated` on a left
// one. It exists on X11 only, and only while `setVisible(true)`.
class OldTrayIcon {
 public:
  // Draws the image at the size the tray asks for.
  using Draw = std::function<GObjectPtr<GdkPixbuf>(int size)>;

  OldTrayIcon(Draw draw, std::function<void()> activated);
  OldTrayIcon(const OldTrayIcon&) = delete;
  OldTrayIcon& operator=(const OldTrayIcon&) = delete;
  ~OldTrayIcon();

  // Whether the display has old-style trays at all (an X11 display).
  static bool possible();

  void setVisible(bool visible);
  // The image to be drawn again (the look changed).
  void redraw();
  void setToolTip(const std::string& text);
  void setMenu(GtkWidget* menu);

 private:
  void sized(int size);
  void popUp();

  Draw draw_;
  std::function<void()> activated_;
  GObjectPtr<GObject> icon_;  // while it shows
  std::string toolTip_;
  GObjectPtr<GtkWidget> menu_;
  int size_ = 0;
  ScopedSource resized_;
  SignalConnection sizeChanged_;
  SignalConnection activate_;
  SignalConnection popupMenu_;
};

}  // namespace ruvu::desktop
