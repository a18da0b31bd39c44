#pragma once

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <vector>

#include "linux/glib/glib_ptr.h"
#include "linux/glib/signals.h"

namespace ruvu::desktop {

// The desktop's word on the network (GIO's GNetworkMonitor: NetworkManager, the portal or
// the kernel's routes). Observers hear only changes of availability, on the main thread.
class NetworkMonitor {
 public:
  NetworkMonitor() = default;
  NetworkMonitor(const NetworkMonitor&) = delete;
  NetworkMonitor& operator=(const NetworkMonitor&) = delete;

  // Calls `changed` each time the network goes (false) or comes back (true).
  void observe(std::function<void(bool available)> changed);

 private:
  void networkChanged(bool available);
  bool currentlyAvailable() const;

  std::vector<std::function<void(bool)>> observers_;
  GObjectPtr<GNetworkMonitor> monitor_;
  std::optional<bool> available_;
  SignalConnection changed_;
  SignalConnection availableNotified_;
};

}  // namespace ruvu::desktop
