#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

  // Shows `label` as the count when it is a whole number, and clears the badge when the
  // label is absent (or not a number).
  void setLabel(const std::optional<std::string>& label);

  // The signal's parameters for `label`: the application URI and the property
  // dictionary {"count": int64, "count-visible": bool}.
  static std::optional<std::int64_t> countFor(const std::optional<std::string>& label);
};

}  // namespace ruvu::desktop
