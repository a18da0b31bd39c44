#pragma once

#include <functional>
#include <string>

#include "linux/services/autostart_entry.h"
#include "linux/services/hand_off_limit.h"
#include "linux/services/logind_wake.h"
#include "linux/services/network_monitor.h"
#include "platform/services.h"

namespace ruvu::desktop {

// The desktop around the program: the default handlers for addresses (at most one
// hand-off per HandOffLimit::kSpacing), the desktop's
// notification settings panel, the autostart entry, and logind's wake from sleep.
class DesktopWorkspace final : public platform::Workspace {
 public:
  bool openURL(const std::string& url) override;
  bool openFile(const std::string& path) override;
  bool revealFile(const std::string& path) override;
  bool openNotificationSettings() override;
  bool startsAtLogin() const override;
  bool setStartsAtLogin(bool on) override;
  void observeWake(std::function<void()> woke) override;
  void observeNetwork(std::function<void(bool available)> changed) override;

 private:
  HandOffLimit handOffs_;
  LogindWake wake_;
  NetworkMonitor network_;
  AutostartEntry autostart_;
};

}  // namespace ruvu::desktop
