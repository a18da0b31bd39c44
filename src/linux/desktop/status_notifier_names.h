#pragma once

// The desktop's StatusNotifier watcher, which tray hosts run and tray items register with.

namespace ruvu::desktop::status_notifier {

inline constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
inline constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
inline constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";
// How long a call to the watcher may take before it counts as unanswered.
inline constexpr int kCallTimeoutMs = 10'000;

}  // namespace ruvu::desktop::status_notifier
