/*
 * Merges two sources, the session bus and the X11 tray selection, into one yes, no or
 * not-yet-known answer and tells observers when it changes. The first observe() starts both
 * sources; their callbacks update notifierHost and oldTray in the shared State, and each update
 * ends in report(), which filters out repeats. Callbacks hold State weakly, so one that arrives
 * after the watch is gone finds nothing to act on.
 */
#include "linux/desktop/status_host_watch.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif

#include <string>
#include <utility>
#include <vector>

#include "linux/desktop/status_notifier_names.h"
#include "linux/glib/async.h"
#include "linux/glib/callbacks.h"
#include "linux/glib/dbus.h"
#include "linux/glib/signals.h"

namespace ruvu::desktop {

namespace {

using namespace status_notifier;

// The name of the old-style tray's selection on the display's default screen.
std::string oldTraySelection(GdkDisplay* display) {
  int screen = 0;
#ifdef GDK_WINDOWING_X11
  screen = gdk_x11_screen_get_screen_number(gdk_display_get_default_screen(display));
#else
  (void)display;
#endif
  // On screen 0 this gives "_NET_SYSTEM_TRAY_S0".
  return "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
}

}  // namespace

// Must be owned by a shared_ptr, because start() and the watches below take weak pointers to it.
struct StatusHostWatch::State : std::enable_shared_from_this<State> {
  std::vector<std::function<void()>> observers;
  GObjectPtr<GCancellable> cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  GObjectPtr<GDBusConnection> bus;
  BusNameOwner watcher;
  DBusSignalSubscription hostRegistered;
  DBusSignalSubscription hostUnregistered;
  unsigned reads = 0;  // the property read whose answer counts
  // Empty until the bus has given a first answer, which is not the same as false.
  std::optional<bool> notifierHost;
  bool oldTray = false;
  GObjectPtr<GtkClipboard> traySelection;
  SignalConnection trayOwnerChanged;
  // The last value given to observers, and the one the public present() returns.
  std::optional<bool> reported;

  std::optional<bool> present() const {
    // An old-style tray settles the answer without the bus; its absence does not, so the result
    // then stays empty until the bus answers.
    if (oldTray) return true;
    return notifierHost;
  }

  void start() {
    watchOldTray();
    const auto ready =
        asyncReady(weak_from_this(), [](State& state, GObject*, GAsyncResult* result) {
          GErrorSlot error;
          auto connection =
              GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, error.out()));
          if (!connection) {
            // No session bus: no StatusNotifier host can be there.
            state.notifierHostIs(false);
            return;
          }
          state.watchBus(std::move(connection));
        });
    g_bus_get(G_BUS_TYPE_SESSION, cancellable.get(), ready.callback, ready.data);
  }

  void watchBus(GObjectPtr<GDBusConnection> connection) {
    bus = std::move(connection);
    const std::weak_ptr<State> weak = weak_from_this();
    const auto onHostSignal = [weak](GDBusConnection*, const gchar* sender, const gchar*,
                                     const gchar*, const gchar*, GVariant*) {
      if (const auto state = weak.lock(); state && state->watcher.sentByOwner(sender)) {
        state->readHostProperty();
      }
    };
    // Both subscriptions are in place before the watcher is tracked, so a host that comes or goes
    // after the first property read is noticed. Either signal leads to a new read instead of
    // setting the value, since one host leaving does not mean that none is left.
    hostRegistered = subscribeToSignal(bus.get(), kWatcherName, kWatcherInterface,
                                       "StatusNotifierHostRegistered", kWatcherPath, onHostSignal);
    hostUnregistered =
        subscribeToSignal(bus.get(), kWatcherName, kWatcherInterface,
                          "StatusNotifierHostUnregistered", kWatcherPath, onHostSignal);
    watcher.track(bus.get(), kWatcherName, [weak](const std::string&) {
      if (const auto state = weak.lock()) state->watcherChanged();
    });
  }

  void watcherChanged() {
    if (watcher.owner().empty()) {
      ++reads;  // an answer still on its way is about the watcher that left
      notifierHostIs(false);
      return;
    }
    readHostProperty();
  }

  void readHostProperty() {
    // Gives each read its own number, so only the latest answer counts. If a host signal starts
    // read 2 while read 1 is pending, the answer to read 1 finds reads at 2 and is dropped, even
    // if it comes last.
    const unsigned read = ++reads;
    const auto ready =
        asyncReady(weak_from_this(), [read](State& state, GObject* source, GAsyncResult* result) {
          GErrorSlot error;
          const GVariantPtr reply(
              g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
          if (read != state.reads) return;
          state.hostPropertyAnswered(reply.get());
        });
    // The no-auto-start flag keeps this query from launching a watcher. A reply of another type
    // than (v) is an error, and so reaches hostPropertyAnswered as null.
    g_dbus_connection_call(
        bus.get(), kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kWatcherInterface, "IsStatusNotifierHostRegistered"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, cancellable.get(),
        ready.callback, ready.data);
  }

  // A watcher that does not answer has no host anyone could see.
  void hostPropertyAnswered(GVariant* reply) {
    if (reply == nullptr) {
      notifierHostIs(false);
      return;
    }
    GVariant* raw = nullptr;
    g_variant_get(reply, "(v)", &raw);
    // The "v" format hands out a new reference, which this pointer releases.
    const GVariantPtr value(raw);
    // The type is checked first because g_variant_get_boolean accepts nothing but a boolean;
    // another type counts as no host.
    notifierHostIs(g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN) &&
                   g_variant_get_boolean(value.get()) != FALSE);
  }

  void notifierHostIs(bool registered) {
    notifierHost = registered;
    report();
  }

  // On X11, the owner of the tray selection, watched through its owner-change events.
  void watchOldTray() {
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gdk_display_get_default();
    // On a display that is not X11, oldTray stays false and the bus alone decides.
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
    GdkAtom selection = gdk_atom_intern(oldTraySelection(display).c_str(), FALSE);
    traySelection =
        GObjectPtr<GtkClipboard>::retain(gtk_clipboard_get_for_display(display, selection));
    gdk_display_request_selection_notification(display, selection);
    const std::weak_ptr<State> weak = weak_from_this();
    trayOwnerChanged =
        connectSignal(traySelection.get(), "owner-change", [weak](GtkClipboard*, GdkEvent*) {
          if (const auto state = weak.lock()) state->readOldTray();
        });
    // Read once the watch is set up: a tray already running counts at once, and one that comes
    // later raises an event.
    readOldTray();
#endif
  }

  void readOldTray() {
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    const Atom selection =
        gdk_x11_get_xatom_by_name_for_display(display, oldTraySelection(display).c_str());
    oldTray = XGetSelectionOwner(xdisplay, selection) != None;
    report();
#endif
  }

  void report() {
    const auto now = present();
    // Only a known and changed answer goes out. With an old tray showing, a host that registers
    // leaves it at true, and so does the tray leaving afterwards; observers hear nothing of
    // either. A first answer of false is reported, because it differs from the empty start value.
    if (!now || now == reported) return;
    // Stored before the calls, so an observer that asks present() gets the new value.
    reported = now;
    // An observer may add another one: go by index over the list as it is now.
    const auto count = observers.size();
    for (std::size_t index = 0; index < count; ++index) {
      guarded([&] {
        // Copied because an observer that adds another may make the vector move its elements while
        // this one runs.
        auto observer = observers[index];
        if (observer) observer();
      });
    }
  }
};

StatusHostWatch::StatusHostWatch() : state_(std::make_shared<State>()) {}

StatusHostWatch::~StatusHostWatch() {
  // Ends the bus calls still in flight.
  g_cancellable_cancel(state_->cancellable.get());
}

std::optional<bool> StatusHostWatch::present() const {
  return state_->reported;
}

// If an old tray is already there, the first observer is called before this returns. Later
// observers are not told a value that is already known; they have to ask present().
void StatusHostWatch::observe(std::function<void()> changed) {
  const bool first = state_->observers.empty();
  state_->observers.push_back(std::move(changed));
  if (first) state_->start();
}

}  // namespace ruvu::desktop
