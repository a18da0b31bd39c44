#include "linux/desktop/tray_item.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <utility>

#include "ground/identity.h"
#include "linux/desktop/menus.h"
#include "linux/desktop/resources.h"
#include "linux/glib/toolkit_quirks.h"

namespace ruvu::desktop {

namespace {

// The icon is looked up by name (the program's folder name) in the folder of its own SVG;
// the attention icon, made from it at build time, lies beside it.
constexpr const char* kIconName = identity::kFolderName;
constexpr const char* kAttentionSuffix = "-attention";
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

std::string attentionIconName(platform::TrayImage image) {
  return std::string(iconName(image)) + kAttentionSuffix;
}

std::string iconFolder() {
  const GCharPtr folder(g_path_get_dirname(iconPath().c_str()));
  return folder.get();
}

// Where no StatusNotifier host runs, the indicator falls back to an old-style tray icon
// (GtkStatusIcon), which exists on X11 only: on Wayland it is a widget that is never made,
// and the first update of it fails GTK's checks. This subclass keeps the fallback on X11
// and declines it elsewhere, where the item then waits for a host to appear.
struct RuvuIndicator {
  AppIndicator parent;
};
struct RuvuIndicatorClass {
  AppIndicatorClass parent_class;
};

// `G_DEFINE_TYPE` wants C linkage names; the type is private to this file all the same.
extern "C" {
GType ruvu_indicator_get_type();
G_DEFINE_TYPE(RuvuIndicator, ruvu_indicator, APP_INDICATOR_TYPE)
}

bool displayHasOldTray() {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr && GDK_IS_X11_DISPLAY(display);
#else
  return false;
#endif
}

GtkStatusIcon* fallbackWhereItExists(AppIndicator* indicator) {
  if (!displayHasOldTray()) return nullptr;
  const auto* parent = APP_INDICATOR_CLASS(ruvu_indicator_parent_class);
  return parent->fallback != nullptr ? parent->fallback(indicator) : nullptr;
}

void unfallbackWhereMade(AppIndicator* indicator, GtkStatusIcon* icon) {
  const auto* parent = APP_INDICATOR_CLASS(ruvu_indicator_parent_class);
  if (icon != nullptr && parent->unfallback != nullptr) parent->unfallback(indicator, icon);
}

void ruvu_indicator_class_init(RuvuIndicatorClass* klass) {
  klass->parent_class.fallback = fallbackWhereItExists;
  klass->parent_class.unfallback = unfallbackWhereMade;
}

void ruvu_indicator_init(RuvuIndicator*) {}

GObjectPtr<AppIndicator> makeIndicator() {
  const std::string folder = iconFolder();
  quirks::addIconFolderToTheme(folder);
  // The properties app_indicator_new_with_path() sets, on the subclass.
  return GObjectPtr<AppIndicator>::adopt(APP_INDICATOR(g_object_new(
      ruvu_indicator_get_type(), "id", identity::kApplicationId, "category", "ApplicationStatus",
      "icon-name", kIconName, "icon-theme-path", folder.c_str(), nullptr)));
}

}  // namespace

TrayStatusItem::TrayStatusItem() : indicator_(makeIndicator()) {
  app_indicator_set_title(indicator_.get(), identity::kProgramName);
  app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
}

TrayStatusItem::~TrayStatusItem() = default;

bool TrayStatusItem::hasButton() const {
  return true;
}

void TrayStatusItem::setImage(platform::TrayImage image, const std::string& description) {
  app_indicator_set_icon_full(indicator_.get(), iconName(image), description.c_str());
  app_indicator_set_attention_icon_full(indicator_.get(), attentionIconName(image).c_str(),
                                        description.c_str());
}

void TrayStatusItem::setButtonTitle(const std::string& title) {
  app_indicator_set_label(indicator_.get(), title.c_str(), kLabelGuide);
}

void TrayStatusItem::setAttention(bool attention) {
  app_indicator_set_status(
      indicator_.get(), attention ? APP_INDICATOR_STATUS_ATTENTION : APP_INDICATOR_STATUS_ACTIVE);
}

void TrayStatusItem::setMenu(std::unique_ptr<platform::Menu> menu) {
  auto trayMenu = desktopMenu(std::move(menu));
  if (!trayMenu) return;
  // The indicator lets go of the old menu before it is destroyed.
  const auto previous = std::exchange(menu_, std::move(trayMenu));
  app_indicator_set_menu(indicator_.get(), GTK_MENU(menu_->widget()));
}

}  // namespace ruvu::desktop
