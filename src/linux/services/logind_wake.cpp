#include "linux/services/logind_wake.h"

#include <string>
#include <utility>
#include <vector>

#include "linux/glib/async.h"
#include "linux/glib/callbacks.h"
#include "linux/glib/dbus.h"

namespace ruvu::desktop {

namespace {

constexpr const char* kLogindName = "org.freedesktop.login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";
constexpr const char* kLogindPath = "/org/freedesktop/login1";

}  // namespace

struct LogindWake::Listener {
  std::vector<std::function<void()>> observers;
  DBusSignalSubscription sleepSignal;
  BusNameWatch logindWatch;
  std::string logindOwner;  // the unique name that owns logind's name, while one does

  void subscribe(GDBusConnection* bus) {
    // The watch ends with this listener, so its callbacks never outlive it.
    logindWatch = BusNameWatch(g_bus_watch_name_on_connection(
        bus, kLogindName, G_BUS_NAME_WATCHER_FLAGS_NONE, onAppeared, onVanished, this, nullptr));
    sleepSignal =
        subscribeToSignal(bus, kLogindName, kLogindManager, "PrepareForSleep", kLogindPath,
                          [this](GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                 const gchar*, GVariant* parameters) {
                            // Only logind itself says the system woke, whatever GLib's own sender
                            // match does.
                            if (!sentByOwner(sender, logindOwner)) return;
                            prepareForSleep(parameters);
                          });
  }

  static void onAppeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
    static_cast<Listener*>(data)->logindOwner = owner != nullptr ? owner : "";
  }
  static void onVanished(GDBusConnection*, const gchar*, gpointer data) {
    static_cast<Listener*>(data)->logindOwner.clear();
  }

  void prepareForSleep(GVariant* parameters) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean starting = FALSE;
    g_variant_get(parameters, "(b)", &starting);
    if (starting != FALSE) return;  // going to sleep; only the wake counts
    // An observer may add another one: go by index over the list as it is now.
    const auto count = observers.size();
    for (std::size_t index = 0; index < count; ++index) {
      guarded([&] {
        auto observer = observers[index];
        if (observer) observer();
      });
    }
  }
};

LogindWake::LogindWake()
    : listener_(std::make_shared<Listener>()),
      cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}

LogindWake::~LogindWake() {
  g_cancellable_cancel(cancellable_.get());
}

void LogindWake::observe(std::function<void()> woke) {
  listener_->observers.push_back(std::move(woke));
  if (std::exchange(busRequested_, true)) return;
  const auto ready = asyncReady(
      std::weak_ptr<Listener>(listener_), [](Listener& listener, GObject*, GAsyncResult* result) {
        GErrorSlot error;
        const auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, error.out()));
        // No system bus: no wake reports, silently.
        if (bus) listener.subscribe(bus.get());
      });
  g_bus_get(G_BUS_TYPE_SYSTEM, cancellable_.get(), ready.callback, ready.data);
}

}  // namespace ruvu::desktop
