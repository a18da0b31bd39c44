#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "linux/activation/pending_activation.h"
#include "linux/desktop/deferred_command.h"
#include "linux/desktop/tray_art.h"
#include "linux/glib/glib_ptr.h"
#include "platform/menus.h"

namespace ruvu::desktop {

class DesktopMenu;
class OldTrayIcon;
class StatusNotifierItem;
class TrayMenuExport;

// The tray item: a StatusNotifierItem of the program's own on the session bus (its menu
// exported over com.canonical.dbusmenu), or, on X11 while no watcher has taken it, an
// old-style tray icon. Every host is shown the same: the program's icon with the count of
// unseen notifications drawn into it as a badge, the attention look (the icon with a mark,
// and the attention status) exactly while chats are not arriving, the item's words as its
// title and tool tip, and the count beside the icon as the label that GNOME's AppIndicator
// extension draws. A click on the item (or the extension's double click) brings the window
// up as a second launch does (`activated`); the menu opens from the host.
class TrayStatusItem final : public platform::StatusItem {
 public:
  TrayStatusItem(std::function<void()> activated, PendingActivation& activation);
  TrayStatusItem(const TrayStatusItem&) = delete;
  TrayStatusItem& operator=(const TrayStatusItem&) = delete;
  ~TrayStatusItem() override;

  bool hasButton() const override;
  void setImage(platform::TrayImage image, const std::string& description) override;
  void setButtonTitle(const std::string& title) override;
  void setCount(std::int64_t count) override;
  void setToolTip(const std::string& text) override;
  void setAttention(bool attention) override;
  void setMenu(std::unique_ptr<platform::Menu> menu) override;

 private:
  // Publishes the item's look as it stands now.
  void publish();
  void registered(bool taken);
  GObjectPtr<GdkPixbuf> image(int size) const;
  // The images of the look as it stands, drawn again only when the look has changed.
  const GVariantPtr& pixmaps();

  std::function<void()> activated_;
  TrayArtSources art_;
  std::string description_;
  std::string label_;
  std::string words_;
  std::int64_t count_ = 0;
  bool attention_ = false;
  std::unique_ptr<DesktopMenu> menu_;
  std::unique_ptr<TrayMenuExport> menuExport_;
  std::unique_ptr<OldTrayIcon> oldTray_;
  std::shared_ptr<StatusNotifierItem> item_;
  GVariantPtr pixmaps_;
  std::optional<std::pair<bool, std::int64_t>> pixmapsShow_;  // attention and count drawn
  DeferredCommand pendingActivation_;
};

}  // namespace ruvu::desktop
