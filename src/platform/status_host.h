#pragma once

#include <functional>
#include <optional>

namespace ruvu::platform {

// Whether the desktop has a place that shows status items (a tray), and its changes.
class StatusHost {
 public:
  StatusHost() = default;
  StatusHost(const StatusHost&) = delete;
  StatusHost& operator=(const StatusHost&) = delete;
  virtual ~StatusHost() = default;

  // Whether a tray shows the program's status item now; absent until the desktop has
  // answered the first time.
  virtual std::optional<bool> present() const = 0;
  // Calls `changed` on the main thread each time `present()` changes, the first answer
  // included.
  virtual void observe(std::function<void()> changed) = 0;
};

}  // namespace ruvu::platform
