#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "linux/glib/dbus.h"
#include "linux/glib/glib_ptr.h"

namespace ruvu::desktop {

// One notification as it goes to the desktop shell's AddNotification.
struct ShellMessage {
  std::string identifier;  // the shell replaces an earlier one with the same identifier
  std::string title;
  std::string body;           // plain text: the shell reads no markup in "body"
  bool conversation = false;  // part of a conversation: the "im.received" category
  bool banner = true;         // "normal" priority; "low" without a banner
  bool critical = false;      // "urgent" priority, whatever the banner
  // The application action a click runs ("app.<name>") and its target; the shell calls
  // org.freedesktop.Application.ActivateAction with them on the program's bus name,
  // starting the program over D-Bus when it is not running.
  std::string defaultAction;
  GVariantPtr defaultActionTarget;
};

// The desktop shell's notification service, org.gtk.Notifications on the session bus:
// who owns it now, AddNotification and RemoveNotification under the program's
// application id. Nothing here blocks; replies still under way when it shuts down end
// without calling back.
class ShellNotifications : public std::enable_shared_from_this<ShellNotifications> {
 public:
  // Gets the D-Bus error's message when the call failed, and whether it failed because
  // nobody owns the service's name or its owner left without answering (so that the post
  // can go another way).
  using AddDone = std::function<void(std::optional<std::string> failure, bool noOwner)>;

  ShellNotifications();
  ShellNotifications(const ShellNotifications&) = delete;
  ShellNotifications& operator=(const ShellNotifications&) = delete;

  // Starts watching the service's name on `bus`; `changed` runs after each change of
  // owner once the first answer is in.
  void watch(GDBusConnection* bus, std::function<void()> changed);
  // Runs `step` once it is known whether the service has an owner.
  void whenKnown(std::function<void()> step);
  // Whether the service has an owner, as last reported.
  bool available() const { return !owner_.empty(); }

  void add(const ShellMessage& message, AddDone done);
  // Takes the notification `identifier` away, expecting no answer.
  void remove(const std::string& identifier);

  // Ends the watch and every call under way without calling back.
  void shutdown();

 private:
  static constexpr const char* kName = "org.gtk.Notifications";
  static constexpr const char* kPath = "/org/gtk/Notifications";
  static constexpr const char* kInterface = "org.gtk.Notifications";

  void ownerReported(std::string owner);

  GObjectPtr<GCancellable> cancellable_;
  GObjectPtr<GDBusConnection> bus_;
  BusNameWatch watch_;
  std::function<void()> changed_;
  std::string owner_;
  bool known_ = false;
  std::vector<std::function<void()>> waiting_;
};

}  // namespace ruvu::desktop
