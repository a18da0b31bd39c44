#pragma once

#include <cstdint>
#include <optional>

namespace ruvu::desktop {

// The count on the program's launcher icon, sent as the com.canonical.Unity.LauncherEntry
// "Update" signal that docks and task managers listen to.
class LauncherBadge {
 public:
  LauncherBadge() = default;
  LauncherBadge(const LauncherBadge&) = delete;
  LauncherBadge& operator=(const LauncherBadge&) = delete;

  // Shows `count` on the launcher icon, or clears the badge when it is absent.
  void setCount(std::optional<std::int64_t> count);
};

}  // namespace ruvu::desktop
