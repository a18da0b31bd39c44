#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/status_host.h"

namespace ruvu::desktop {

// Whether the desktop shows status items: a StatusNotifier host registered with the
// session's org.kde.StatusNotifierWatcher (its owner, IsStatusNotifierHostRegistered and
// the host signals), or on X11 an old-style tray (the owner of the system tray selection
// of the screen), where the tray item falls back to an icon of that tray. Watching starts
// with the first observer, once the toolkit runs.
class StatusHostWatch final : public platform::StatusHost {
 public:
  StatusHostWatch();
  StatusHostWatch(const StatusHostWatch&) = delete;
  StatusHostWatch& operator=(const StatusHostWatch&) = delete;
  ~StatusHostWatch() override;

  std::optional<bool> present() const override;
  void observe(std::function<void()> changed) override;

 private:
  // The observers and what is known, which the bus and the display reach only while it
  // lives.
  struct State;

  std::shared_ptr<State> state_;
};

}  // namespace ruvu::desktop
