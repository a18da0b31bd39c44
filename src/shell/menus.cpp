/*
 * Builds the main menu, the status item with its menu, and the About alert. Menu items carry a
 * platform::Command instead of a callback; those given the controller as target deliver it to
 * RuvuApp::perform. The two items that switch notifications are kept in the controller's fields,
 * so they can still be changed after their menus have been handed over.
 */
#include <array>

#include "shell/ruvu_app.h"

namespace ruvu {
namespace {

struct MenuRow {
  const char* title;  // nullptr: a separator
  std::optional<platform::Command> command;
  const char* keyEquivalent;
};

using platform::Command;

constexpr std::array<MenuRow, 5> kEditMenu = {{
    {"Undo", Command::Undo, "z"},
    {"Cut", Command::Cut, "x"},
    {"Copy", Command::Copy, "c"},
    {"Paste", Command::Paste, "v"},
    {"Select All", Command::SelectAll, "a"},
}};

constexpr const char* kAboutText =
    "Chats and tickets, together.\n\nVersion 0.1.5. Keep the app running in the menu bar to "
    "receive notifications while your Mac is awake and online. Quitting the app stops checks.";

// Reaches only the items present at the time of the call, so it runs after the last addItem. The
// target is weak: a menu does not keep the controller alive.
void targetEveryItem(const platform::Menu& menu,
                     const std::weak_ptr<platform::CommandTarget>& target) {
  for (const auto& item : menu.items()) item->setTarget(target);
}

}  // namespace

void RuvuApp::makeMenu() {
  auto& app = platform_.application;
  auto mainMenu = app.makeMenu("");

  auto appMenu = app.makeMenu("");
  appMenu->addItem("About KELDAN Ruvu", Command::About, "");
  appMenu->addSeparator();
  appMenu->addItem("Connection…", Command::Connection, ",");
  notificationAppMenu = appMenu->addItem("Enable notifications", Command::ToggleNotifications, "");
  appMenu->addSeparator();
  appMenu->addItem("Quit KELDAN Ruvu", Command::Quit, "q");
  targetEveryItem(*appMenu, weak_from_this());
  // The move empties appMenu, so its items and their targets must be complete by now. The item
  // holding the submenu carries no command of its own.
  mainMenu->addItem("", std::nullopt, "")->setSubmenu(std::move(appMenu));

  auto editMenu = app.makeMenu("Edit");
  // These items get no target, unlike those of the application menu: editing belongs to the
  // focused widget, and perform does nothing for such commands.
  for (const auto& row : kEditMenu) editMenu->addItem(row.title, row.command, row.keyEquivalent);
  mainMenu->addItem("Edit", std::nullopt, "")->setSubmenu(std::move(editMenu));

  app.setMainMenu(std::move(mainMenu));
}

void RuvuApp::makeStatusItem() {
  auto& app = platform_.application;
  statusItem = app.makeStatusItem();
  if (statusItem->hasButton()) statusItem->setImage("tray", "KELDAN Ruvu");

  auto menu = app.makeMenu("");
  menu->addItem("Open KELDAN Ruvu", Command::ShowInbox, "");
  notificationMenu = menu->addItem("Notifications", Command::ToggleNotifications, "");
  menu->addItem("Connection…", Command::Connection, "");
  menu->addSeparator();
  menu->addItem("Quit KELDAN Ruvu", Command::Quit, "");
  // Shows the switch as the constructor read it from the settings.
  notificationMenu->setState(notificationsOn);

  targetEveryItem(*menu, weak_from_this());
  statusItem->setMenu(std::move(menu));
}

void RuvuApp::about() {
  platform_.alerts.runModal(
      {.message = "KELDAN Ruvu", .informative = kAboutText, .buttons = {"OK"}});
}

}  // namespace ruvu
