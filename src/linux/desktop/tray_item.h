#pragma once

#include <memory>
#include <string>

#include <libayatana-appindicator/app-indicator.h>

#include "linux/glib/glib_ptr.h"
#include "platform/menus.h"

namespace ruvu::desktop {

class DesktopMenu;

// The tray item: an Ayatana AppIndicator (a StatusNotifierItem on the session bus, or the
// old system tray where no StatusNotifier host runs) showing the program's own icon, with
// the count beside it as its label and the menu that a click opens. Asking for attention
// gives it the attention status (NeedsAttention) and the program's icon with a mark, which
// the old system tray shows too.
class TrayStatusItem final : public platform::StatusItem {
 public:
  TrayStatusItem();
  TrayStatusItem(const TrayStatusItem&) = delete;
  TrayStatusItem& operator=(const TrayStatusItem&) = delete;
  ~TrayStatusItem() override;

  bool hasButton() const override;
  void setImage(platform::TrayImage image, const std::string& description) override;
  void setButtonTitle(const std::string& title) override;
  void setAttention(bool attention) override;
  void setMenu(std::unique_ptr<platform::Menu> menu) override;

 private:
  GObjectPtr<AppIndicator> indicator_;
  std::unique_ptr<DesktopMenu> menu_;
};

}  // namespace ruvu::desktop
