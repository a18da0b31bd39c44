#pragma once

// Ownership of GTK widgets: a floating widget made ours, and a toplevel (window, dialog,
// menu) that is destroyed when its owner goes away.

#include <gtk/gtk.h>

#include <utility>

#include "linux/glib/glib_ptr.h"

namespace ruvu::desktop {

// Takes the floating reference of a newly made widget (or adds one to a widget that a
// container already owns), so the widget lives at least as long as the result.
template <typename T>
GObjectPtr<T> ownWidget(T* widget) {
  return GObjectPtr<T>::adopt(static_cast<T*>(g_object_ref_sink(widget)));
}

// A widget that GTK itself keeps alive (a toplevel window, a dialog, a menu with its popup
// window): destroyed, and its reference dropped, when this goes away.
class OwnedToplevel {
 public:
  OwnedToplevel() = default;
  explicit OwnedToplevel(GtkWidget* widget) : widget_(ownWidget(widget)) {}
  OwnedToplevel(const OwnedToplevel&) = delete;
  OwnedToplevel& operator=(const OwnedToplevel&) = delete;
  OwnedToplevel(OwnedToplevel&& other) noexcept = default;
  OwnedToplevel& operator=(OwnedToplevel&& other) noexcept {
    if (this != &other) {
      destroy();
      widget_ = std::move(other.widget_);
    }
    return *this;
  }
  ~OwnedToplevel() { destroy(); }

  GtkWidget* get() const { return widget_.get(); }
  void destroy() {
    if (widget_) gtk_widget_destroy(widget_.get());
    widget_.reset();
  }

 private:
  GObjectPtr<GtkWidget> widget_;
};

}  // namespace ruvu::desktop
