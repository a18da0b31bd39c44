#include "linux/services/logind_wake.h"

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
  BusNameOwner logind;  // who owns logind's name now

  void subscribe(GDBusConnection* bus) {
    logind.track(bus, kLogindName);
    // The subscription ends with this listener, so its handler never outlives it.
    sleepSignal =
        subscribeToSignal(bus, kLogindName, kLogindManager, "PrepareForSleep", kLogindPath,
                          [this](GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                 const gchar*, GVariant* parameters) {
                            // Only logind itself says the system woke, whatever GLib's own sender
                            // match does.
                            if (!logind.sentByOwner(sender)) return;
                            prepareForSleep(parameters);
                          });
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
