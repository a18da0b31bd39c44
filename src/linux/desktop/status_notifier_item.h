#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "linux/glib/dbus.h"
#include "linux/glib/glib_ptr.h"

namespace ruvu::desktop {

// What a StatusNotifierItem shows: the properties of org.kde.StatusNotifierItem that a tray
// host draws and says (and the label that GNOME's AppIndicator extension draws beside it).
struct StatusNotifierLook {
  std::string status = "Active";  // or "NeedsAttention"
  std::string title;
  std::string iconName;
  GVariantPtr iconPixmap;  // a(iiay); none for no pixmap
  std::string iconDescription;
  std::string attentionIconName;
  GVariantPtr attentionPixmap;  // a(iiay)
  std::string attentionDescription;
  std::string toolTipTitle;
  std::string toolTipText;  // markup, as hosts read it
  std::string label;
  std::string labelGuide;
};

// The program's StatusNotifierItem on the session bus, written over GDBus: the object
// /StatusNotifierItem with the look it is given, registered with the desktop's
// org.kde.StatusNotifierWatcher whenever one has an owner (again when its owner changes),
// and the menu a host reads at `menuPath` (exported by whoever makes it). Everything runs
// on the main loop; the events run from there, after the bus call that caused them has
// been answered.
class StatusNotifierItem final : public std::enable_shared_from_this<StatusNotifierItem> {
 public:
  struct Events {
    // A click on the item (Activate), or the host's double click.
    std::function<void()> activated;
    // A host's XDG activation token for the window its click should bring forward
    // (ProvideXdgActivationToken), ahead of that click.
    std::function<void(std::string)> activationToken;
    // Whether a watcher has taken the item's registration, so that a host shows it.
    std::function<void(bool)> registered;
  };

  static constexpr const char* kPath = "/StatusNotifierItem";

  StatusNotifierItem(std::string id, std::string iconThemePath, std::string menuPath,
                     Events events);
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;
  ~StatusNotifierItem();

  // Connects to the session bus, exports the item and starts looking for a watcher.
  void start();
  // Shows `look`: the properties that differ from the shown ones change, and the hosts
  // hear of each change by its own signal.
  void show(StatusNotifierLook look);
  const StatusNotifierLook& look() const { return look_; }

  // The bus side of the exported object (exportObject).
  void methodCalled(const gchar* sender, const gchar* method, GVariant* parameters,
                    GDBusMethodInvocation* invocation);
  GVariant* property(const gchar* name);

 private:
  void connected(GObjectPtr<GDBusConnection> bus);
  void watcherChanged(const std::string& owner);
  void registerWithWatcher();
  void registrationAnswered(unsigned attempt, bool taken);
  void emit(const char* signal, GVariant* parameters = nullptr);

  std::string id_;
  std::string iconThemePath_;
  std::string menuPath_;
  Events events_;
  StatusNotifierLook look_;
  GObjectPtr<GCancellable> cancellable_;
  GObjectPtr<GDBusConnection> bus_;
  DBusObjectRegistration exported_;
  BusNameWatch watcher_;
  unsigned attempts_ = 0;           // the registration whose answer counts
  std::optional<bool> registered_;  // as last reported
};

}  // namespace ruvu::desktop
