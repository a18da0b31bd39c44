#include <gtest/gtest.h>

#include "support/controller_fixture.h"

namespace ruvu::fake {
namespace {

using platform::Command;

struct Row {
  std::string title;  // "-" for a separator
  std::optional<Command> command;
  std::string key;
};

void expectRows(const FakeMenu& menu, const std::vector<Row>& rows) {
  ASSERT_EQ(menu.entries.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].title);
    const auto& item = menu.item(i);
    EXPECT_EQ(item.separator, rows[i].title == "-");
    if (!item.separator) {
      EXPECT_EQ(item.title, rows[i].title);
    }
    EXPECT_EQ(item.command, rows[i].command);
    EXPECT_EQ(item.keyEquivalent, rows[i].key);
  }
}

class Menus : public ControllerTest {};

TEST_F(Menus, MainMenuHoldsTheApplicationAndEditMenus) {
  start();
  const auto& main = fake.application.fakeMainMenu();
  ASSERT_EQ(main.entries.size(), 2U);
  EXPECT_EQ(main.item(0).title, "");
  EXPECT_EQ(main.item(1).title, "Edit");
  EXPECT_EQ(main.submenu(1).title, "Edit");

  expectRows(appMenu(), {{"About KELDAN Ruvu", Command::About, ""},
                         {"-", std::nullopt, ""},
                         {"Connection…", Command::Connection, ","},
                         {"Enable notifications", Command::ToggleNotifications, ""},
                         {"-", std::nullopt, ""},
                         {"Quit KELDAN Ruvu", Command::Quit, "q"}});
  expectRows(main.submenu(1), {{"Undo", Command::Undo, "z"},
                               {"Cut", Command::Cut, "x"},
                               {"Copy", Command::Copy, "c"},
                               {"Paste", Command::Paste, "v"},
                               {"Select All", Command::SelectAll, "a"}});
}

TEST_F(Menus, TrayMenuHasNoKeyEquivalents) {
  start();
  // The switch item is created as "Notifications"; start-up then gives it the switch's title.
  expectRows(trayMenu(), {{"Open KELDAN Ruvu", Command::ShowInbox, ""},
                          {"Enable notifications", Command::ToggleNotifications, ""},
                          {"Connection…", Command::Connection, ""},
                          {"-", std::nullopt, ""},
                          {"Quit KELDAN Ruvu", Command::Quit, ""}});
  EXPECT_EQ(statusItem().imageSymbol, "tray");
  EXPECT_EQ(statusItem().imageDescription, "KELDAN Ruvu");
  EXPECT_EQ(statusItem().buttonTitle, "");
}

TEST_F(Menus, OnlyTheProgramsOwnItemsTargetTheController) {
  start();
  for (const auto* menu : {&appMenu(), &trayMenu()}) {
    for (const auto& item : menu->entries) {
      SCOPED_TRACE(item->title);
      EXPECT_TRUE(item->hasTarget);
      EXPECT_EQ(item->target.lock(), app);
    }
  }
  const auto& main = fake.application.fakeMainMenu();
  for (const auto& item : main.entries) EXPECT_FALSE(item->hasTarget);
  for (const auto& item : main.submenu(1).entries) EXPECT_FALSE(item->hasTarget) << item->title;
}

TEST_F(Menus, TrayCheckFollowsTheSwitchBeforeTheWindowExists) {
  fake.settings.values = {{"notificationsEnabled", true}};
  app = std::make_shared<RuvuApp>(fake.platform);
  fake.application.setDelegate(app);
  fake.application.run();

  const auto states = fake.callsStartingWith("menuItem.setState");
  ASSERT_EQ(states.size(), 2U);
  EXPECT_EQ(states[0], "menuItem.setState(on)");   // from the switch, at set-up
  EXPECT_EQ(states[1], "menuItem.setState(off)");  // then the undetermined permission
  EXPECT_EQ(trayMenu().item(1).title, "Disable notifications");
  EXPECT_FALSE(trayMenu().item(1).on);
}

TEST_F(Menus, ChoosingItemsRunsTheirCommands) {
  start();
  const int activations = fake.application.activations;
  appMenu().itemTitled("About KELDAN Ruvu").choose();
  ASSERT_EQ(fake.alerts.shown.size(), 1U);
  const auto& about = fake.alerts.shown[0];
  EXPECT_EQ(about.message, "KELDAN Ruvu");
  EXPECT_EQ(about.informative,
            "Chats and tickets, together.\n\nVersion 0.1.5. Keep the app running in the menu bar "
            "to receive notifications while your Mac is awake and online. Quitting the app stops "
            "checks.");
  EXPECT_EQ(about.buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(fake.application.activations, activations) << "about does not activate first";

  window().orderOut();
  trayMenu().itemTitled("Open KELDAN Ruvu").choose();
  EXPECT_TRUE(window().visible);
  EXPECT_EQ(web().loads.back(), "https://app.keldanruvu.com/app");

  trayMenu().itemTitled("Quit KELDAN Ruvu").choose();
  EXPECT_TRUE(fake.application.terminated);
}

class Window : public ControllerTest {};

TEST_F(Window, HeaderBarItemsInOrderWithTheirFirstTexts) {
  start();
  const auto& w = window();
  EXPECT_EQ(w.width, 1240);
  EXPECT_EQ(w.height, 820);
  EXPECT_EQ(w.title, "KELDAN Ruvu");
  EXPECT_EQ(w.minWidth, 600);
  EXPECT_EQ(w.minHeight, 600);
  EXPECT_TRUE(w.centered);
  EXPECT_EQ(w.delegate.lock(), app);
  ASSERT_TRUE(w.layout);
  EXPECT_EQ(w.layout->spacing, 14);
  EXPECT_EQ(w.layout->top, 10);
  EXPECT_EQ(w.layout->side, 18);
  EXPECT_EQ(w.layout->height, 32);
  EXPECT_EQ(w.layout->webGap, 10);

  ASSERT_EQ(w.header.size(), 7U);
  const std::vector<std::string> kinds = {"label",  "label",  "spacer",     "label",
                                          "button", "button", "imageButton"};
  for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(w.header[i].kind, kinds[i]) << i;
  EXPECT_EQ(w.header[0].text, "KELDAN Ruvu");
  EXPECT_EQ(w.header[0].font.size, 14);
  EXPECT_EQ(w.header[0].font.weight, platform::FontWeight::Semibold);
  EXPECT_EQ(w.header[1].text, "Sign in to receive chats and tickets");
  EXPECT_EQ(w.header[1].font.size, 12);
  EXPECT_EQ(w.header[1].font.weight, platform::FontWeight::Regular);
  EXPECT_EQ(w.header[1].color, platform::TextColor::Secondary);
  EXPECT_EQ(w.header[2].hugging, 250);
  EXPECT_EQ(w.header[3].text, "● Alerts off");
  EXPECT_EQ(w.header[3].font.weight, platform::FontWeight::Semibold);
  EXPECT_EQ(w.header[4].text, "Enable notifications");
  EXPECT_EQ(w.header[4].command, Command::ToggleNotifications);
  EXPECT_EQ(w.header[5].text, "Test alert");
  EXPECT_EQ(w.header[5].command, Command::TestAlert);
  EXPECT_EQ(w.header[6].text, "gearshape");
  EXPECT_EQ(w.header[6].description, "Connection settings");
  EXPECT_EQ(w.header[6].toolTip, "Connection settings");
  EXPECT_EQ(w.header[6].command, Command::Connection);
  EXPECT_TRUE(w.visible);
}

TEST_F(Window, ButtonsSendTheirCommandsToTheController) {
  start();
  window().press(6);  // the gear
  ASSERT_EQ(fake.alerts.shown.size(), 1U);
  EXPECT_EQ(fake.alerts.shown[0].message, "Connect to your desk");
  window().press(5);  // test alert: reads the settings first
  EXPECT_EQ(fake.notifications.settingsWaiting.size(), 1U);
  window().press(4);  // toggle: asks for permission
  EXPECT_EQ(fake.notifications.authorizationOptions.size(), 1U);
}

}  // namespace
}  // namespace ruvu::fake
