#include "linux/services/network_monitor.h"

#include <utility>

#include "linux/glib/callbacks.h"

namespace ruvu::desktop {

void NetworkMonitor::observe(std::function<void(bool available)> changed) {
  observers_.push_back(std::move(changed));
  if (monitor_) return;
  monitor_ = GObjectPtr<GNetworkMonitor>::retain(g_network_monitor_get_default());
  if (!monitor_) return;
  available_ = currentlyAvailable();
  // The kernel-routes monitor says so with "network-changed"; NetworkManager's only notifies
  // its "network-available" property (the routes it inherits may not change at all). Each
  // reads the monitor's own answer, which is NetworkManager's where it runs.
  changed_ = connectSignal(monitor_.get(), "network-changed", [this](GNetworkMonitor*, gboolean) {
    networkChanged(currentlyAvailable());
  });
  availableNotified_ = connectSignal(
      monitor_.get(), "notify::network-available",
      [this](GNetworkMonitor*, GParamSpec*) { networkChanged(currentlyAvailable()); });
}

bool NetworkMonitor::currentlyAvailable() const {
  return g_network_monitor_get_network_available(monitor_.get()) != FALSE;
}

void NetworkMonitor::networkChanged(bool available) {
  if (available_ == available) return;  // the routes changed, the availability did not
  available_ = available;
  // An observer may add another one: go by index over the list as it is now.
  const auto count = observers_.size();
  for (std::size_t index = 0; index < count; ++index) {
    guarded([&] {
      auto observer = observers_[index];
      observer(available);
    });
  }
}

}  // namespace ruvu::desktop
