#include "linux/desktop/tray_item.h"

#include <utility>
#include <vector>

#include "ground/identity.h"
#include "linux/desktop/menus.h"
#include "linux/desktop/old_tray_icon.h"
#include "linux/desktop/resources.h"
#include "linux/desktop/status_notifier_item.h"
#include "linux/desktop/tray_menu_export.h"

namespace ruvu::desktop {

namespace {

// The icons by name in the item's theme folder (the program's SVG folder) and in hicolor:
// the program's own, and its attention look, made from it at build time.
constexpr const char* kIconName = identity::kFolderName;
constexpr const char* kAttentionSuffix = "-attention";
// The widest label the GNOME extension should make room for: a space and three digits.
constexpr const char* kLabelGuide = " 999";
constexpr const char* kMenuPath = "/MenuBar";

std::string iconFolder() {
  const GCharPtr folder(g_path_get_dirname(iconPath().c_str()));
  return folder.get();
}

std::string markup(const std::string& text) {
  const GCharPtr escaped(g_markup_escape_text(text.c_str(), -1));
  return escaped.get();
}

}  // namespace

TrayStatusItem::TrayStatusItem(std::function<void()> activated, PendingActivation& activation)
    : activated_(std::move(activated)),
      art_(loadTrayArtSources()),
      description_(identity::kProgramName),
      menuExport_(std::make_unique<TrayMenuExport>(kMenuPath)) {
  const auto activate = [this] {
    pendingActivation_.post([this] {
      if (activated_) activated_();
    });
  };
  oldTray_ = std::make_unique<OldTrayIcon>([this](int size) { return image(size); }, activate);
  item_ = std::make_shared<StatusNotifierItem>(
      identity::kApplicationId, iconFolder(), kMenuPath,
      StatusNotifierItem::Events{
          .activated = activate,
          .activationToken = [&activation](std::string token) { activation.set(std::move(token)); },
          .registered = [this](bool taken) { registered(taken); }});
  publish();
  item_->start();
}

TrayStatusItem::~TrayStatusItem() = default;

bool TrayStatusItem::hasButton() const {
  return true;
}

void TrayStatusItem::setImage(platform::TrayImage, const std::string& description) {
  description_ = description;
  publish();
}

void TrayStatusItem::setButtonTitle(const std::string& title) {
  label_ = title;
  publish();
}

void TrayStatusItem::setCount(std::int64_t count) {
  count_ = count > 0 ? count : 0;
  publish();
}

void TrayStatusItem::setToolTip(const std::string& text) {
  words_ = text;
  oldTray_->setToolTip(words_.empty() ? std::string(identity::kProgramName) : words_);
  publish();
}

void TrayStatusItem::setAttention(bool attention) {
  attention_ = attention;
  publish();
}

void TrayStatusItem::setMenu(std::unique_ptr<platform::Menu> menu) {
  auto trayMenu = desktopMenu(std::move(menu));
  if (!trayMenu) return;
  // The exporter and the old tray let go of the old menu before it is destroyed.
  const auto previous = std::exchange(menu_, std::move(trayMenu));
  menuExport_->show(menu_->widget());
  oldTray_->setMenu(menu_->widget());
}

GObjectPtr<GdkPixbuf> TrayStatusItem::image(int size) const {
  GdkPixbuf* source = attention_ && art_.attention ? art_.attention.get() : art_.plain.get();
  return drawTrayImage(source, size, count_);
}

const GVariantPtr& TrayStatusItem::pixmaps() {
  const std::pair<bool, std::int64_t> shown{attention_, count_};
  if (!pixmaps_ || pixmapsShow_ != shown) {
    std::vector<GObjectPtr<GdkPixbuf>> images;
    for (const int size : kTrayImageSizes) images.push_back(image(size));
    pixmaps_.reset(g_variant_ref_sink(pixmapsVariant(images)));
    pixmapsShow_ = shown;
  }
  return pixmaps_;
}

// The look for every host at once. A host draws the item's icon by name when it finds one
// and otherwise its pixmap; with a count the name is left empty, so that each host draws
// the image with the badge. While chats are not arriving the main image is the attention
// look too, for hosts that never draw the attention icon, and the attention icon is set
// only then, for hosts that draw it whenever it is set.
void TrayStatusItem::publish() {
  const auto pixmaps = [this] { return GVariantPtr(g_variant_ref(this->pixmaps().get())); };
  const std::string named =
      count_ > 0 ? std::string() : std::string(kIconName) + (attention_ ? kAttentionSuffix : "");

  StatusNotifierLook look;
  look.status = attention_ ? "NeedsAttention" : "Active";
  look.title = words_.empty() ? std::string(identity::kProgramName) : words_;
  look.iconName = named;
  look.iconPixmap = pixmaps();
  look.iconDescription = description_;
  if (attention_) {
    look.attentionIconName = named;
    look.attentionPixmap = pixmaps();
    look.attentionDescription = words_;
  }
  look.toolTipTitle = identity::kProgramName;
  look.toolTipText = markup(words_);
  look.label = label_;
  look.labelGuide = kLabelGuide;
  item_->show(std::move(look));
  oldTray_->redraw();
}

// A watcher that takes the item shows it through its host; without one, on X11, the old
// tray's icon stands in (it shows once such a tray is there).
void TrayStatusItem::registered(bool taken) {
  oldTray_->setVisible(!taken);
}

}  // namespace ruvu::desktop
