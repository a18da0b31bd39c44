#include "linux/desktop/old_tray_icon.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <memory>
#include <utility>

#include "ground/identity.h"
#include "linux/glib/sources.h"

// GtkStatusIcon is deprecated in GTK 3 (GTK 4 has none), and it is still the one way GTK
// draws into an old-style tray; its calls are kept to this file.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace ruvu::desktop {

namespace {

GtkStatusIcon* statusIcon(const GObjectPtr<GObject>& icon) {
  return GTK_STATUS_ICON(icon.get());
}

}  // namespace

bool OldTrayIcon::possible() {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr && GDK_IS_X11_DISPLAY(display);
#else
  return false;
#endif
}

OldTrayIcon::OldTrayIcon(Draw draw, std::function<void()> activated)
    : draw_(std::move(draw)), activated_(std::move(activated)) {}

OldTrayIcon::~OldTrayIcon() = default;

// The icon is made when it is to show and let go when it is to hide: GTK 3 fails its own
// checks when a status icon made hidden is shown in a tray later.
void OldTrayIcon::setVisible(bool visible) {
  if (!possible() || visible == static_cast<bool>(icon_)) return;
  if (!visible) {
    sizeChanged_ = {};
    activate_ = {};
    popupMenu_ = {};
    resized_.remove();
    icon_.reset();
    size_ = 0;
    return;
  }
  GtkStatusIcon* icon = gtk_status_icon_new();
  icon_ = GObjectPtr<GObject>::adopt(G_OBJECT(icon));
  // No gtk_status_icon_set_name: once the icon is in a tray, GTK 3 takes it out and puts
  // it back for a new window class, and fails its own checks doing so. The program's name
  // (the prgname) is the class anyway.
  gtk_status_icon_set_title(icon, identity::kProgramName);
  gtk_status_icon_set_tooltip_text(icon, toolTip_.c_str());
  sizeChanged_ = connectSignalOr(icon, "size-changed", TRUE, [this](GtkStatusIcon*, gint size) {
    sized(size);
    return TRUE;
  });
  activate_ = connectSignal(icon, "activate", [this](GtkStatusIcon*) {
    if (activated_) activated_();
  });
  popupMenu_ = connectSignal(icon, "popup-menu", [this](GtkStatusIcon*, guint, guint) { popUp(); });
  redraw();
}

// The tray tells the size while it lays the icon out; the image drawn at that size is set
// from the main loop, once the layout is done (setting it inside would lay out again).
void OldTrayIcon::sized(int size) {
  if (size == size_) return;
  size_ = size;
  resized_ = whenIdle([this] { redraw(); });
}

void OldTrayIcon::redraw() {
  if (!icon_ || !draw_) return;
  const auto image = draw_(size_ > 0 ? size_ : 22);
  if (image) gtk_status_icon_set_from_pixbuf(statusIcon(icon_), image.get());
}

void OldTrayIcon::setToolTip(const std::string& text) {
  toolTip_ = text;
  if (icon_) gtk_status_icon_set_tooltip_text(statusIcon(icon_), toolTip_.c_str());
}

void OldTrayIcon::setMenu(GtkWidget* menu) {
  menu_ = GObjectPtr<GtkWidget>::retain(menu);
}

void OldTrayIcon::popUp() {
  if (!menu_) return;
  const std::unique_ptr<GdkEvent, FreeWith<gdk_event_free>> event(gtk_get_current_event());
  gtk_menu_popup_at_pointer(GTK_MENU(menu_.get()), event.get());
}

}  // namespace ruvu::desktop

G_GNUC_END_IGNORE_DEPRECATIONS
