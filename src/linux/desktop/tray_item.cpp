#include "linux/desktop/tray_item.h"

#include <utility>

#include "linux/desktop/menus.h"
#include "linux/desktop/resources.h"
#include "linux/glib/toolkit_quirks.h"

namespace ruvu::desktop {

namespace {

// The icon is looked up by name in the folder of the program's own SVG.
constexpr const char* kIconName = "keldan-ruvu";
// The widest label the tray should make room for: a space and a three-digit count.
constexpr const char* kLabelGuide = " 999";

// The icon drawing a tray image: the program's own, from its folder on the theme path.
const char* iconName(platform::TrayImage image) {
  switch (image) {
    case platform::TrayImage::ProgramIcon:
      return kIconName;
  }
  return kIconName;
}

std::string iconFolder() {
  const GCharPtr folder(g_path_get_dirname(iconPath().c_str()));
  return folder.get();
}

GObjectPtr<AppIndicator> makeIndicator() {
  const std::string folder = iconFolder();
  quirks::addIconFolderToTheme(folder);
  return GObjectPtr<AppIndicator>::adopt(app_indicator_new_with_path(
      kApplicationId, kIconName, APP_INDICATOR_CATEGORY_APPLICATION_STATUS, folder.c_str()));
}

}  // namespace

TrayStatusItem::TrayStatusItem() : indicator_(makeIndicator()) {
  app_indicator_set_title(indicator_.get(), kApplicationName);
  app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
}

TrayStatusItem::~TrayStatusItem() = default;

bool TrayStatusItem::hasButton() const {
  return true;
}

void TrayStatusItem::setImage(platform::TrayImage image, const std::string& description) {
  app_indicator_set_icon_full(indicator_.get(), iconName(image), description.c_str());
}

void TrayStatusItem::setButtonTitle(const std::string& title) {
  app_indicator_set_label(indicator_.get(), title.c_str(), kLabelGuide);
}

void TrayStatusItem::setMenu(std::unique_ptr<platform::Menu> menu) {
  auto trayMenu = desktopMenu(std::move(menu));
  if (!trayMenu) return;
  // The indicator lets go of the old menu before it is destroyed.
  const auto previous = std::exchange(menu_, std::move(trayMenu));
  app_indicator_set_menu(indicator_.get(), GTK_MENU(menu_->widget()));
}

}  // namespace ruvu::desktop
