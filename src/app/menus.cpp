/*
 * Builds the main menu and the tray menu and keeps the marks of the two settings shown in both of
 * them alike. The free functions assemble each menu and hand back the items that change later;
 * makeMenu and makeStatusItem store those in the controller, slot 0 of each pair for the
 * application menu and slot 1 for the tray. A toggle then writes the setting, reads it back and
 * marks both slots with what it read.
 */
#include "app/menus.h"

#include <array>

#include "app/ruvu_app.h"
#include "ground/settings.h"
#include "ground/texts.h"

namespace ruvu {
namespace {

// The title is held by reference, so the text it names must outlive the table.
struct MenuRow {
  const texts::Text& title;
  platform::Command command;
  const char* keyEquivalent;
};

using platform::Command;

constexpr std::array<MenuRow, 5> kEditMenu = {{
    {texts::kUndo, Command::Undo, "z"},
    {texts::kCut, Command::Cut, "x"},
    {texts::kCopy, Command::Copy, "c"},
    {texts::kPaste, Command::Paste, "v"},
    {texts::kSelectAll, Command::SelectAll, "a"},
}};

// "+" stands for the zoom-in keys: the platform also takes "=" (the same key without
// Shift) and the keypad's plus for it.
constexpr std::array<MenuRow, 3> kViewMenu = {{
    {texts::kZoomIn, Command::ZoomIn, "+"},
    {texts::kZoomOut, Command::ZoomOut, "-"},
    {texts::kActualSize, Command::ActualSize, "0"},
}};

// Reaches only the items already in the menu, so call it after the last addItem. The target is
// weak: a menu does not keep the controller alive.
void targetEveryItem(const platform::Menu& menu,
                     const std::weak_ptr<platform::CommandTarget>& target) {
  for (const auto& item : menu.items()) item->setTarget(target);
}

}  // namespace

MainMenuItems installMainMenu(platform::Application& app,
                              const std::weak_ptr<platform::CommandTarget>& target,
                              bool startsAtLogin, bool keepsNewChatsOnScreen) {
  auto mainMenu = app.makeMenu("");

  auto appMenu = app.makeMenu("");
  appMenu->addItem(texts::kAboutItem, Command::About, "");
  appMenu->addSeparator();
  appMenu->addItem(texts::kConnectionItem, Command::Connection, ",");
  // The braces run these addItem calls from top to bottom, and that is the order of the items in
  // the menu. Designated initializers must follow the order of the struct's fields, so moving a
  // field of MainMenuItems means moving its menu item too.
  MainMenuItems items{
      .notificationItem =
          appMenu->addItem(texts::kEnableNotifications, Command::ToggleNotifications, ""),
      .startAtLoginItem = appMenu->addItem(texts::kStartAtLogin, Command::StartAtLogin, ""),
      .keepNewChatsItem =
          appMenu->addItem(texts::kKeepNewChatsOnScreen, Command::KeepNewChatsOnScreen, ""),
  };
  items.startAtLoginItem->setState(startsAtLogin);
  items.keepNewChatsItem->setState(keepsNewChatsOnScreen);
  appMenu->addSeparator();
  appMenu->addItem(texts::kQuitItem, Command::Quit, "q");
  // Targets are set before the move below, which leaves `appMenu` empty. The items returned to the
  // caller are shared, so they stay usable afterwards.
  targetEveryItem(*appMenu, target);
  mainMenu->addItem("", std::nullopt, "")->setSubmenu(std::move(appMenu));

  // This menu alone gets no target: its commands must reach the focused widget, and
  // RuvuApp::perform ignores them.
  auto editMenu = app.makeMenu(texts::kEditMenu);
  for (const auto& row : kEditMenu) editMenu->addItem(row.title, row.command, row.keyEquivalent);
  mainMenu->addItem(texts::kEditMenu, std::nullopt, "")->setSubmenu(std::move(editMenu));

  auto viewMenu = app.makeMenu(texts::kViewMenu);
  for (const auto& row : kViewMenu) viewMenu->addItem(row.title, row.command, row.keyEquivalent);
  targetEveryItem(*viewMenu, target);
  mainMenu->addItem(texts::kViewMenu, std::nullopt, "")->setSubmenu(std::move(viewMenu));

  app.setMainMenu(std::move(mainMenu));
  return items;
}

TrayItem makeTrayItem(platform::Application& app,
                      const std::weak_ptr<platform::CommandTarget>& target,
                      bool notificationsChecked, bool startsAtLogin, bool keepsNewChatsOnScreen) {
  TrayItem tray{.statusItem = app.makeStatusItem()};
  if (tray.statusItem->hasButton()) {
    tray.statusItem->setImage(platform::TrayImage::ProgramIcon, texts::kProgramName);
  }

  auto menu = app.makeMenu("");
  // With no command and disabled below, this line only shows text; makeStatusItem passes it to the
  // DeliveryWatch, which keeps it current.
  tray.deliveryLine = menu->addItem(texts::kSignInToReceive, std::nullopt, "");
  tray.deliveryLine->setEnabled(false);
  menu->addSeparator();
  menu->addItem(texts::kOpenItem, Command::ShowInbox, "");
  tray.notificationItem =
      menu->addItem(texts::kNotificationsItem, Command::ToggleNotifications, "");
  menu->addItem(texts::kConnectionItem, Command::Connection, "");
  tray.startAtLoginItem = menu->addItem(texts::kStartAtLogin, Command::StartAtLogin, "");
  tray.keepNewChatsItem =
      menu->addItem(texts::kKeepNewChatsOnScreen, Command::KeepNewChatsOnScreen, "");
  menu->addSeparator();
  menu->addItem(texts::kQuitItem, Command::Quit, "");
  tray.notificationItem->setState(notificationsChecked);
  tray.startAtLoginItem->setState(startsAtLogin);
  tray.keepNewChatsItem->setState(keepsNewChatsOnScreen);

  targetEveryItem(*menu, target);
  tray.statusItem->setMenu(std::move(menu));
  return tray;
}

void RuvuApp::makeMenu() {
  auto items =
      installMainMenu(platform_.application, weak_from_this(), platform_.workspace.startsAtLogin(),
                      platform_.settings.boolForKey(kKeepNewChatsOnScreenKey));
  notificationAppMenu = std::move(items.notificationItem);
  startAtLoginItems_[0] = std::move(items.startAtLoginItem);
  keepNewChatsItems_[0] = std::move(items.keepNewChatsItem);
}

// Runs before makeWindow during launch, so the delivery line is already handed over when
// makeWindow ends with delivery_->update().
void RuvuApp::makeStatusItem() {
  auto tray = makeTrayItem(platform_.application, weak_from_this(), notificationsOn,
                           platform_.workspace.startsAtLogin(),
                           platform_.settings.boolForKey(kKeepNewChatsOnScreenKey));
  statusItem = std::move(tray.statusItem);
  delivery_->setMenuLine(std::move(tray.deliveryLine));
  notificationMenu = std::move(tray.notificationItem);
  startAtLoginItems_[1] = std::move(tray.startAtLoginItem);
  keepNewChatsItems_[1] = std::move(tray.keepNewChatsItem);
}

void RuvuApp::about() {
  platform_.alerts.runModal(
      {.message = texts::kProgramName, .informative = texts::aboutText(), .buttons = {texts::kOK}});
}

void RuvuApp::toggleStartAtLogin() {
  // The new value is the opposite of what the workspace reports, not of the mark shown, so an
  // entry changed outside the program is toggled from its real state.
  platform_.workspace.setStartsAtLogin(!platform_.workspace.startsAtLogin());
  // The marks show what the autostart entry now says, whether or not the change took.
  setMarks(startAtLoginItems_, platform_.workspace.startsAtLogin());
}

// Only new chats are affected: the checker reads the setting as it posts each one.
void RuvuApp::toggleKeepNewChatsOnScreen() {
  // If the stored value is false, true is written; should the write fail, the read below gives
  // false again and both marks stay off.
  platform_.settings.setBool(kKeepNewChatsOnScreenKey,
                             !platform_.settings.boolForKey(kKeepNewChatsOnScreenKey));
  // The marks show what the settings now say, whether or not the write took.
  setMarks(keepNewChatsItems_, platform_.settings.boolForKey(kKeepNewChatsOnScreenKey));
}

void RuvuApp::setMarks(const std::array<std::shared_ptr<platform::MenuItem>, 2>& items, bool on) {
  for (const auto& item : items) {
    // A slot is null until makeMenu or makeStatusItem has filled it, so a toggle before then marks
    // only the items that exist.
    if (item) item->setState(on);
  }
}

}  // namespace ruvu
