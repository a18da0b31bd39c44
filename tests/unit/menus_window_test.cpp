/*
 * Starts the controller on the fake platform and compares what the fakes recorded, the main menu,
 * the tray menu and the window's header bar, with tables of literal rows. The tables follow the
 * order on screen, so moving an item fails a test just as a changed title, command or key does.
 * Further tests then choose menu items or press header buttons and look for the effect in another
 * fake, such as the alerts shown, the window's visibility or a waiting permission request. The
 * controller has to be started before a menu or the window is read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "support/controller_fixture.h"

namespace ruvu::fake {
namespace {

using platform::Command;

// One expected menu entry. A command of std::nullopt means the entry must carry none, as with
// separators, headings and the item that opens the Sounds submenu; an empty key means it must have
// no shortcut.
struct Row {
  std::string title;  // "-" for a separator
  std::optional<Command> command;
  std::string key;
};

// Compares a menu with its table row by row, by position. It uses EXPECT throughout, so one wrong
// row does not hide the ones after it.
void expectRows(const FakeMenu& menu, const std::vector<Row>& rows) {
  EXPECT_EQ(menu.entries.size(), rows.size());
  // The shorter length bounds the loop, because the size check above does not stop the test: with
  // nine rows expected and eight entries present, rows 0 to 7 are still compared and neither list
  // is read past its end.
  for (std::size_t i = 0; i < std::min(rows.size(), menu.entries.size()); ++i) {
    SCOPED_TRACE("row " + std::to_string(i) + ": " + rows[i].title);
    const auto& item = menu.item(i);
    EXPECT_EQ(item.separator, rows[i].title == "-");
    if (!item.separator) {
      EXPECT_EQ(item.title, rows[i].title);
    }
    // These two run for separators as well, so a "-" row has to be written with std::nullopt and
    // an empty key; the title is the one field a separator is not compared on.
    EXPECT_EQ(item.command, rows[i].command);
    EXPECT_EQ(item.keyEquivalent, rows[i].key);
  }
}

class Menus : public ControllerTest {};

TEST_F(Menus, MainMenuHoldsTheApplicationEditAndViewMenus) {
  start();
  const auto& main = fake.application.fakeMainMenu();
  // Fatal, because the next lines index the three entries.
  ASSERT_EQ(main.entries.size(), 3U);
  // The application menu's own entry has an empty title, while the other two can be looked up by
  // theirs.
  EXPECT_EQ(main.item(0).title, "");
  EXPECT_EQ(main.item(1).title, "Edit");
  EXPECT_EQ(main.item(2).title, "View");
  EXPECT_EQ(main.submenuTitled("Edit").title, "Edit");

  expectRows(appMenu(), {{"About KELDAN Ruvu", Command::About, ""},
                         {"-", std::nullopt, ""},
                         {"Connection…", Command::Connection, ","},
                         {"Enable notifications", Command::ToggleNotifications, ""},
                         {"Start at Login", Command::StartAtLogin, ""},
                         {"Keep New Chats on Screen", Command::KeepNewChatsOnScreen, ""},
                         {"Sounds", std::nullopt, ""},
                         {"-", std::nullopt, ""},
                         {"Quit KELDAN Ruvu", Command::Quit, "q"}});
  // Under each kind of event a heading that cannot be chosen, then its radio group.
  const auto& sounds = appMenu().submenuTitled("Sounds");
  expectRows(sounds, {{"New chat", std::nullopt, ""},
                      {"Desktop Sound", Command::NewChatSoundDesktop, ""},
                      {"Chime", Command::NewChatSoundChime, ""},
                      {"Knock", Command::NewChatSoundKnock, ""},
                      {"Drop", Command::NewChatSoundDrop, ""},
                      {"No Sound", Command::NewChatSoundNone, ""},
                      {"-", std::nullopt, ""},
                      {"New ticket", std::nullopt, ""},
                      {"Desktop Sound", Command::NewTicketSoundDesktop, ""},
                      {"Chime", Command::NewTicketSoundChime, ""},
                      {"Knock", Command::NewTicketSoundKnock, ""},
                      {"Drop", Command::NewTicketSoundDrop, ""},
                      {"No Sound", Command::NewTicketSoundNone, ""},
                      {"-", std::nullopt, ""},
                      {"Customer reply", std::nullopt, ""},
                      {"Desktop Sound", Command::ReplySoundDesktop, ""},
                      {"Chime", Command::ReplySoundChime, ""},
                      {"Knock", Command::ReplySoundKnock, ""},
                      {"Drop", Command::ReplySoundDrop, ""},
                      {"No Sound", Command::ReplySoundNone, ""}});
  // Whether an entry has a command decides the other three properties. "Chime" has one, so it must
  // be enabled, part of a radio group and aimed at a target; the heading "New chat" has none, so
  // it must be none of these. Of the twenty entries, the two separators are skipped, which leaves
  // three headings and fifteen choices.
  for (const auto& item : sounds.entries) {
    if (item->separator) continue;
    EXPECT_EQ(item->enabled, item->command.has_value()) << item->title;
    EXPECT_EQ(item->radio, item->command.has_value()) << item->title;
    EXPECT_EQ(item->hasTarget, item->command.has_value()) << item->title;
  }
  expectRows(main.submenuTitled("Edit"), {{"Undo", Command::Undo, "z"},
                                          {"Cut", Command::Cut, "x"},
                                          {"Copy", Command::Copy, "c"},
                                          {"Paste", Command::Paste, "v"},
                                          {"Select All", Command::SelectAll, "a"}});
  expectRows(main.submenuTitled("View"), {{"Zoom In", Command::ZoomIn, "+"},
                                          {"Zoom Out", Command::ZoomOut, "-"},
                                          {"Actual Size", Command::ActualSize, "0"}});
}

// The same commands carry "," and "q" in the application menu; here each key must be empty,
// including those of Connection and Quit.
TEST_F(Menus, TrayMenuHasNoKeyEquivalents) {
  start();
  // The switch item is created as "Notifications"; start-up then gives it the switch's title.
  // The first line says whether chats arrive: not before the first sign-in.
  expectRows(trayMenu(), {{"Sign in to receive chats and tickets", std::nullopt, ""},
                          {"-", std::nullopt, ""},
                          {"Open KELDAN Ruvu", Command::ShowInbox, ""},
                          {"Enable notifications", Command::ToggleNotifications, ""},
                          {"Connection…", Command::Connection, ""},
                          {"Start at Login", Command::StartAtLogin, ""},
                          {"Keep New Chats on Screen", Command::KeepNewChatsOnScreen, ""},
                          {"-", std::nullopt, ""},
                          {"Quit KELDAN Ruvu", Command::Quit, ""}});
  EXPECT_EQ(statusItem().image, platform::TrayImage::ProgramIcon);
  EXPECT_EQ(statusItem().imageDescription, "KELDAN Ruvu");
  // Before the first sign-in the button's title and the menu's first line must agree that no chats
  // arrive.
  EXPECT_EQ(statusItem().buttonTitle, "Not receiving chats");
}

TEST_F(Menus, OnlyTheProgramsOwnItemsTargetTheController) {
  start();
  FakeMenu& viewMenu = fake.application.fakeMainMenu().submenuTitled("View");
  for (const FakeMenu* menu : {&appMenu(), &trayMenu(), &viewMenu}) {
    // Nothing is skipped here, so separators and the tray's status line must have the controller
    // as target too.
    for (const auto& item : menu->entries) {
      SCOPED_TRACE(item->title);
      EXPECT_TRUE(item->hasTarget);
      // The target is held weakly, so it is locked before it is compared; an expired one would
      // give null and fail.
      EXPECT_EQ(item->target.lock(), app);
    }
  }
  const auto& main = fake.application.fakeMainMenu();
  // Entries of the main menu itself just open submenus. The Edit items do have commands, yet they
  // must not be aimed at the controller, unlike those of the View menu.
  for (const auto& item : main.entries) EXPECT_FALSE(item->hasTarget);
  for (const auto& item : main.submenuTitled("Edit").entries) {
    EXPECT_FALSE(item->hasTarget) << item->title;
  }
}

TEST_F(Menus, TrayCheckFollowsTheSwitchBeforeTheWindowExists) {
  // The stored switch is put in place before the controller is made and run, so that start-up
  // already finds it on.
  fake.settings.values = {{"notificationsEnabled", true}};
  app = std::make_shared<RuvuApp>(fake.platform);
  fake.application.setDelegate(app);
  fake.application.run();

  // The Start at Login and Keep New Chats on Screen items are marked off at set-up too (the
  // first two marks, from the application menu, then the fifteen of its Sounds items, and
  // the nineteenth and twentieth, from the tray's).
  const auto states = fake.callsStartingWith("menuItem.setState");
  // Counting from zero, 0 and 1 are the application menu's marks, 2 to 16 those of Sounds, 17 the
  // tray's switch, 18 and 19 the tray's other two items, and 20 the later change. A new checkable
  // item in either menu shifts these positions, so the total is checked before indexing.
  ASSERT_EQ(states.size(), 21U);
  EXPECT_EQ(states[17], "menuItem.setState(on)");   // from the switch, at set-up
  EXPECT_EQ(states[20], "menuItem.setState(off)");  // then the undetermined permission
  const auto& switchItem = trayMenu().itemFor(Command::ToggleNotifications);
  // Title and mark part ways here: the title follows the stored switch, which is on, while the
  // mark is off because permission is still undetermined.
  EXPECT_EQ(switchItem.title, "Disable notifications");
  EXPECT_FALSE(switchItem.on);
}

TEST_F(Menus, ChoosingItemsRunsTheirCommands) {
  start();
  // Taken after start-up, so that activations made while starting do not count against the About
  // item.
  const int activations = fake.application.activations;
  appMenu().itemTitled("About KELDAN Ruvu").choose();
  ASSERT_EQ(fake.alerts.shown.size(), 1U);
  const auto& about = fake.alerts.shown[0];
  EXPECT_EQ(about.message, "KELDAN Ruvu");
  EXPECT_EQ(about.informative,
            "Chats and tickets, together.\n\nVersion 0.1.5. Keep the app running in the tray to "
            "receive notifications while your computer is awake and online. Quitting the app "
            "stops checks.");
  EXPECT_EQ(about.buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(fake.application.activations, activations) << "about does not activate first";

  // Hidden first, so that the window being visible afterwards can only come from the command.
  window().orderOut();
  trayMenu().itemTitled("Open KELDAN Ruvu").choose();
  EXPECT_TRUE(window().visible);
  // This looks at the newest load and not at the number of loads, so it holds whether or not
  // opening the window loads the desk again.
  EXPECT_EQ(web().loads.back(), "https://app.keldanruvu.com/app");

  trayMenu().itemTitled("Quit KELDAN Ruvu").choose();
  EXPECT_TRUE(fake.application.terminated);
}

class Window : public ControllerTest {};

// One header item as start-up adds it; `text` is a label's text or a button's title.
struct HeaderRow {
  std::string kind;
  std::string text;
  // A row that names no font gets a default platform::Font and is still compared, so the spacer
  // and the buttons must be recorded with that default.
  platform::Font font;
  platform::TextColor color = platform::TextColor::Default;
  std::optional<Command> command;
  std::optional<platform::HeaderImage> image;
  int hugging = 0;
};

TEST_F(Window, HeaderBarItemsInOrderWithTheirFirstTexts) {
  using platform::FontWeight;
  using platform::TextColor;
  start();
  const auto& w = window();
  EXPECT_EQ(w.width, 1240);
  EXPECT_EQ(w.height, 820);
  EXPECT_EQ(w.title, "KELDAN Ruvu");
  EXPECT_EQ(w.minWidth, 600);
  EXPECT_EQ(w.minHeight, 600);
  EXPECT_TRUE(w.centered);
  EXPECT_EQ(w.delegate.lock(), app);
  // Fatal, since the layout is dereferenced in the lines below.
  ASSERT_TRUE(w.layout);
  EXPECT_EQ(w.layout->spacing, 14);
  EXPECT_EQ(w.layout->top, 10);
  EXPECT_EQ(w.layout->side, 18);
  EXPECT_EQ(w.layout->height, 32);
  EXPECT_EQ(w.layout->webGap, 10);

  const HeaderRow rows[] = {
      {.kind = "label",
       .text = "KELDAN Ruvu",
       .font = {.size = 14, .weight = FontWeight::Semibold},
       .color = TextColor::Default},
      {.kind = "label",
       .text = "Sign in to receive chats and tickets",
       .font = {.size = 12, .weight = FontWeight::Regular},
       .color = TextColor::Secondary},
      {.kind = "spacer", .hugging = platform::kLowHuggingPriority},
      {.kind = "label",
       .text = "● Alerts off",
       .font = {.size = 12, .weight = FontWeight::Semibold},
       .color = TextColor::Default},
      {.kind = "button", .text = "Enable notifications", .command = Command::ToggleNotifications},
      {.kind = "button", .text = "Test alert", .command = Command::TestAlert},
      {.kind = "imageButton",
       .command = Command::Connection,
       .image = platform::HeaderImage::ConnectionSettings},
  };
  EXPECT_EQ(w.header.size(), std::size(rows));
  // Bounded by the shorter list for the same reason as in expectRows: a missing item is reported
  // by the size check and the remaining ones are still compared.
  for (std::size_t i = 0; i < std::min(std::size(rows), w.header.size()); ++i) {
    const auto& row = rows[i];
    const auto& item = w.header[i];
    SCOPED_TRACE("item " + std::to_string(i) + ": " + row.kind + " " + row.text);
    EXPECT_EQ(item.kind, row.kind);
    EXPECT_EQ(item.text, row.text);
    EXPECT_EQ(item.font.size, row.font.size);
    EXPECT_EQ(item.font.weight, row.font.weight);
    EXPECT_EQ(item.color, row.color);
    EXPECT_EQ(item.command, row.command);
    EXPECT_EQ(item.image, row.image);
    EXPECT_EQ(item.hugging, row.hugging);
    // Labels and the spacer have no command and so no target to check.
    if (item.command) {
      EXPECT_EQ(item.target.lock(), app);
    }
  }
  // The last item shows an image and has no text, so its description and tool tip are what put its
  // purpose into words.
  const auto& gear = w.header.back();
  EXPECT_EQ(gear.description, "Connection settings");
  EXPECT_EQ(gear.toolTip, "Connection settings");
  EXPECT_TRUE(w.visible);
}

// Each press leaves its trace in a different list of the fakes, so the three can share one started
// controller without upsetting each other's counts.
TEST_F(Window, ButtonsSendTheirCommandsToTheController) {
  start();
  window().press(Command::Connection);  // the gear
  ASSERT_EQ(fake.alerts.shown.size(), 1U);
  EXPECT_EQ(fake.alerts.shown[0].message, "Connect to your desk");
  // The count is of settings reads still waiting for an answer; the test goes no further than that
  // first step.
  window().press(Command::TestAlert);  // reads the settings first
  EXPECT_EQ(fake.notifications.settingsWaiting.size(), 1U);
  window().press(Command::ToggleNotifications);  // asks for permission
  EXPECT_EQ(fake.notifications.authorizationOptions.size(), 1U);
}

}  // namespace
}  // namespace ruvu::fake
