#pragma once

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "linux/glib/glib_ptr.h"

namespace ruvu::desktop {

// What a daemon's reader needs of the notification server: the session bus, and whether a
// signal's sender is the unique name that owns org.freedesktop.Notifications now.
struct ServerOnBus {
  GDBusConnection* bus = nullptr;
  std::function<bool(const char* sender)> sentByServer;
};

// One notification daemon's own Do Not Disturb switch, for the daemons that keep one of
// their own in place of the server's Inhibited property. Every reader has this shape, and
// reads only from the daemon that owns the server's name (a switch of another program, or
// of a daemon that is not the server now, is never taken for the server's).
class DaemonSwitch {
 public:
  using Reading = std::function<void(std::optional<bool> on)>;

  DaemonSwitch() = default;
  DaemonSwitch(const DaemonSwitch&) = delete;
  DaemonSwitch& operator=(const DaemonSwitch&) = delete;
  virtual ~DaemonSwitch() = default;

  // Reads the switch afresh: true while it holds banners back; nothing when the server is
  // not this daemon, or the switch could not be read.
  virtual void read(Reading done) = 0;
  // Calls `changed` after each change of the switch that the daemon makes known (by a
  // signal, or found by reading again where it sends none), until the reader goes away.
  virtual void follow(std::function<void()> changed) = 0;
};

// The readers of every daemon known to keep such a switch, read as one:
//
//   dunst           the `paused` property of org.dunstproject.cmd0 on the server's own
//                   object; its PropertiesChanged from the server's owner
//   mako            the modes of fr.emersion.Mako on the server's name (ListModes), the mode
//                   "do-not-disturb" by convention; it sends no signal, so while mako is
//                   the server its modes are read again every `pollInterval`
//   xfce4-notifyd   when GetServerInformation names it: xfconf's channel "xfce4-notifyd",
//                   property "/do-not-disturb" (absent: off), over org.xfce.Xfconf; its
//                   PropertyChanged and PropertyRemoved from the owner of that name
//
// No call starts a service. Nothing here blocks; answers still under way at shutdown end
// without calling back.
class DaemonSwitches {
 public:
  // How often a switch is read again where the daemon makes no change known: the interval
  // of the program's checks.
  static constexpr std::chrono::milliseconds kPollInterval{10'000};

  explicit DaemonSwitches(ServerOnBus server,
                          std::chrono::milliseconds pollInterval = kPollInterval);
  DaemonSwitches(const DaemonSwitches&) = delete;
  DaemonSwitches& operator=(const DaemonSwitches&) = delete;
  ~DaemonSwitches();

  // Reads every switch afresh: true when one holds banners back, false when one is read
  // and none does, nothing when none could be read.
  void read(DaemonSwitch::Reading done);
  // Calls `changed` after each change any of them makes known.
  void follow(const std::function<void()>& changed);
  // Ends every call and subscription still under way without calling back.
  void shutdown();

 private:
  GObjectPtr<GCancellable> cancellable_;
  std::vector<std::shared_ptr<DaemonSwitch>> switches_;
};

}  // namespace ruvu::desktop
