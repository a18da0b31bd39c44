/*
 * Passes each request on to the helper that carries it out. Opening an address, opening a file and
 * revealing one draw on the same hand-off limit, so after one is admitted, any of the three
 * returns false for the next 500 ms. Notification settings, autostart and the observers are not
 * limited.
 */
#include "linux/services/desktop_workspace.h"

#include <utility>

#include "linux/services/notification_settings_panel.h"
#include "linux/services/url_handlers.h"

namespace ruvu::desktop {

bool DesktopWorkspace::openURL(const std::string& url) {
  // Past the limit the address is dropped, as if it had no handler.
  if (!handOffs_.admit(HandOffLimit::Clock::now())) return false;
  return openWithDefaultHandler(url);
}

bool DesktopWorkspace::openFile(const std::string& path) {
  // The hand-off is counted before the open is tried, so one that then fails still uses up the
  // spacing.
  if (!handOffs_.admit(HandOffLimit::Clock::now())) return false;
  return openWithDefaultApplication(path);
}

bool DesktopWorkspace::revealFile(const std::string& path) {
  if (!handOffs_.admit(HandOffLimit::Clock::now())) return false;
  return showInFileManager(path);
}

bool DesktopWorkspace::openNotificationSettings() {
  return openNotificationSettingsPanel();
}

bool DesktopWorkspace::startsAtLogin() const {
  return autostart_.enabled();
}

bool DesktopWorkspace::setStartsAtLogin(bool on) {
  return autostart_.setEnabled(on);
}

void DesktopWorkspace::observeWake(std::function<void()> woke) {
  wake_.observe(std::move(woke));
}

void DesktopWorkspace::observeNetwork(std::function<void(bool available)> changed) {
  network_.observe(std::move(changed));
}

}  // namespace ruvu::desktop
