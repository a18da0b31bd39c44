/*
 * Builds the main menu and the tray item, and runs those RuvuApp commands that change a menu's
 * marks. Free functions assemble the menus from small constant tables and return shared pointers
 * to the items whose title or mark changes later; makeMenu and makeStatusItem store these in the
 * controller. A chosen item's command comes back through RuvuApp::perform, which calls pickSound
 * or one of the toggles here. Those write the setting, read it back, and mark the stored items
 * from what was read, so the menus follow the kept state rather than the click.
 */
#include "app/menus.h"

#include <algorithm>
#include <array>

#include "app/ruvu_app.h"
#include "ground/settings.h"
#include "ground/texts.h"

namespace ruvu {
namespace {

// One row of a menu that is filled by a plain loop; the order of the rows is the order in which
// the items are added.
struct MenuRow {
  // A reference, not a copy: the tables are constexpr, so the text it names must have static
  // storage.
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

// The Sounds items' commands: a row per kind of event (kEventKinds), a column per choice
// (kSoundChoices).
constexpr std::array<std::array<Command, kSoundChoices.size()>, kEventKinds.size()> kSoundCommands =
    {{
        {Command::NewChatSoundDesktop, Command::NewChatSoundChime, Command::NewChatSoundKnock,
         Command::NewChatSoundDrop, Command::NewChatSoundNone},
        {Command::NewTicketSoundDesktop, Command::NewTicketSoundChime, Command::NewTicketSoundKnock,
         Command::NewTicketSoundDrop, Command::NewTicketSoundNone},
        {Command::ReplySoundDesktop, Command::ReplySoundChime, Command::ReplySoundKnock,
         Command::ReplySoundDrop, Command::ReplySoundNone},
    }};

// The switch has no default, so a compiler that checks enum switches can point out a kind added
// later. The last kind breaks out to the final return, which gives every path a value.
const texts::Text& kindHeading(EventKind kind) {
  switch (kind) {
    case EventKind::NewChat:
      return texts::kNewChat;
    case EventKind::NewTicket:
      return texts::kNewTicket;
    case EventKind::Reply:
      break;
  }
  return texts::kCustomerReply;
}

// Built like kindHeading: None leaves the switch and takes the final return.
const texts::Text& soundTitle(platform::Sound sound) {
  switch (sound) {
    case platform::Sound::Desktop:
      return texts::kDesktopSound;
    case platform::Sound::Chime:
      return texts::kChimeSound;
    case platform::Sound::Knock:
      return texts::kKnockSound;
    case platform::Sound::Drop:
      return texts::kDropSound;
    case platform::Sound::None:
      break;
  }
  return texts::kNoSound;
}

// The Sounds submenu: a heading that cannot be chosen above each kind's group of radio
// items, the groups apart by separators.
SoundItems addSoundsMenu(platform::Application& app, platform::Menu& parent,
                         const ChosenSounds& chosen) {
  auto menu = app.makeMenu(texts::kSoundsMenu);
  SoundItems items;
  for (std::size_t kind = 0; kind < kEventKinds.size(); ++kind) {
    // Separators go between groups only, so the submenu does not open with one.
    if (kind > 0) menu->addSeparator();
    menu->addItem(kindHeading(kEventKinds[kind]), std::nullopt, "")->setEnabled(false);
    for (std::size_t choice = 0; choice < kSoundChoices.size(); ++choice) {
      // The same kind and choice indexes pick the title, the command and the slot in the returned
      // items. An entry missing from the end of a kSoundCommands row would still compile, as a
      // value-initialised command, so extend that table together with kEventKinds or
      // kSoundChoices.
      auto item =
          menu->addItem(soundTitle(kSoundChoices[choice]), kSoundCommands[kind][choice], "");
      item->setRadio();
      item->setState(kSoundChoices[choice] == chosen[kind]);
      // Moved last, since the calls above still use the local pointer.
      items[kind][choice] = std::move(item);
    }
  }
  parent.addItem(texts::kSoundsMenu, std::nullopt, "")->setSubmenu(std::move(menu));
  return items;
}

// Reaches just the items that the given menu lists itself, so items of a submenu need their own
// pass.
void targetEveryItem(const platform::Menu& menu,
                     const std::weak_ptr<platform::CommandTarget>& target) {
  for (const auto& item : menu.items()) item->setTarget(target);
}

}  // namespace

// Searches the table that built the submenu, so the two directions cannot disagree.
// NewTicketSoundDrop, for example, is found at row 1, column 3 and gives kEventKinds[1] with
// kSoundChoices[3].
std::optional<std::pair<EventKind, platform::Sound>> soundChoiceOf(platform::Command command) {
  for (std::size_t kind = 0; kind < kEventKinds.size(); ++kind) {
    for (std::size_t choice = 0; choice < kSoundChoices.size(); ++choice) {
      if (kSoundCommands[kind][choice] == command) {
        return std::pair{kEventKinds[kind], kSoundChoices[choice]};
      }
    }
  }
  return std::nullopt;
}

MainMenuItems installMainMenu(platform::Application& app,
                              const std::weak_ptr<platform::CommandTarget>& target,
                              bool startsAtLogin, bool keepsNewChatsOnScreen,
                              const ChosenSounds& sounds) {
  auto mainMenu = app.makeMenu("");

  auto appMenu = app.makeMenu("");
  appMenu->addItem(texts::kAboutItem, Command::About, "");
  appMenu->addSeparator();
  appMenu->addItem(texts::kConnectionItem, Command::Connection, ",");
  // Braced initialisers run from left to right, so these calls add the items in the order written
  // here; reordering the fields reorders the menu. The sound items stay null until addSoundsMenu
  // fills them below.
  MainMenuItems items{
      .notificationItem =
          appMenu->addItem(texts::kEnableNotifications, Command::ToggleNotifications, ""),
      .startAtLoginItem = appMenu->addItem(texts::kStartAtLogin, Command::StartAtLogin, ""),
      .keepNewChatsItem =
          appMenu->addItem(texts::kKeepNewChatsOnScreen, Command::KeepNewChatsOnScreen, ""),
  };
  items.startAtLoginItem->setState(startsAtLogin);
  items.keepNewChatsItem->setState(keepsNewChatsOnScreen);
  items.soundItems = addSoundsMenu(app, *appMenu, sounds);
  // These items live in the submenu, which the pass over the application menu's own items does not
  // cover.
  for (const auto& group : items.soundItems) {
    for (const auto& item : group) item->setTarget(target);
  }
  appMenu->addSeparator();
  appMenu->addItem(texts::kQuitItem, Command::Quit, "q");
  // Must come before the next step, which moves the menu away.
  targetEveryItem(*appMenu, target);
  mainMenu->addItem("", std::nullopt, "")->setSubmenu(std::move(appMenu));

  // This menu gets no target, unlike the other two: sent to the controller, its commands would end
  // in RuvuApp::perform, which does nothing for them.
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
  // The image is set only when the status item has a button; the menu is attached either way.
  if (tray.statusItem->hasButton()) {
    tray.statusItem->setImage(platform::TrayImage::ProgramIcon, texts::kProgramName);
  }

  auto menu = app.makeMenu("");
  tray.deliveryLine = menu->addItem(texts::kSignInToReceive, std::nullopt, "");
  // It carries no command and serves only as a line of text, which the delivery watch takes over
  // in makeStatusItem.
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

// Needs the controller to be owned by a shared_ptr already, because weak_from_this gives an empty
// target otherwise; hence it runs at launch and not in the constructor. Slot 0 of each check pair
// is the application menu's item, slot 1 the tray's.
void RuvuApp::makeMenu() {
  ChosenSounds sounds{};
  for (std::size_t kind = 0; kind < kEventKinds.size(); ++kind) {
    sounds[kind] = chosenSound(platform_.settings, kEventKinds[kind]);
  }
  auto items =
      installMainMenu(platform_.application, weak_from_this(), platform_.workspace.startsAtLogin(),
                      platform_.settings.boolForKey(kKeepNewChatsOnScreenKey), sounds);
  notificationAppMenu = std::move(items.notificationItem);
  startAtLoginItems_[0] = std::move(items.startAtLoginItem);
  keepNewChatsItems_[0] = std::move(items.keepNewChatsItem);
  soundItems_ = std::move(items.soundItems);
}

// A choice in the Sounds menu: kept, marked, shown in the header (every kind on "none" is
// sound off) and played once so that the agent hears it.
void RuvuApp::pickSound(platform::Command command) {
  const auto choice = soundChoiceOf(command);
  if (!choice) return;
  const auto [kind, sound] = *choice;
  chooseSound(platform_.settings, kind, sound);
  // The marks show what the settings now say, whether or not the write took.
  const auto row =
      static_cast<std::size_t>(std::ranges::find(kEventKinds, kind) - kEventKinds.begin());
  // If the agent picks Chime while Desktop is kept and the write fails, this reads Desktop again:
  // Desktop stays marked and is the sound played below.
  const platform::Sound kept = chosenSound(platform_.settings, kind);
  for (std::size_t column = 0; column < kSoundChoices.size(); ++column) {
    // Sets the whole row, so the earlier mark is cleared along with setting the new one. An item
    // is null until makeMenu has run.
    if (const auto& item = soundItems_[row][column]) item->setState(kSoundChoices[column] == kept);
  }
  refreshNotificationControls();
  // With None there is nothing to play.
  if (kept != platform::Sound::None) platform_.notifications.previewSound(kept);
}

void RuvuApp::makeStatusItem() {
  auto tray = makeTrayItem(platform_.application, weak_from_this(), notificationsOn,
                           platform_.workspace.startsAtLogin(),
                           platform_.settings.boolForKey(kKeepNewChatsOnScreenKey));
  statusItem = std::move(tray.statusItem);
  // The controller keeps no pointer to this line; the delivery watch alone receives it.
  delivery_->setMenuLine(std::move(tray.deliveryLine));
  notificationMenu = std::move(tray.notificationItem);
  startAtLoginItems_[1] = std::move(tray.startAtLoginItem);
  keepNewChatsItems_[1] = std::move(tray.keepNewChatsItem);
}

void RuvuApp::about() {
  platform_.alerts.runModal(
      {.message = texts::kProgramName, .informative = texts::aboutText(), .buttons = {texts::kOK}});
}

// Starts from what the workspace reports, not from an item's mark, so a mark that has gone stale
// cannot turn the change the wrong way.
void RuvuApp::toggleStartAtLogin() {
  platform_.workspace.setStartsAtLogin(!platform_.workspace.startsAtLogin());
  // The marks show what the autostart entry now says, whether or not the change took.
  setMarks(startAtLoginItems_, platform_.workspace.startsAtLogin());
}

// Only new chats are affected: the checker reads the setting as it posts each one.
void RuvuApp::toggleKeepNewChatsOnScreen() {
  platform_.settings.setBool(kKeepNewChatsOnScreenKey,
                             !platform_.settings.boolForKey(kKeepNewChatsOnScreenKey));
  // The marks show what the settings now say, whether or not the write took.
  setMarks(keepNewChatsItems_, platform_.settings.boolForKey(kKeepNewChatsOnScreenKey));
}

void RuvuApp::setMarks(const std::array<std::shared_ptr<platform::MenuItem>, 2>& items, bool on) {
  for (const auto& item : items) {
    // A slot is null until its menu has been built, so marks can be set with only one of the two
    // menus present.
    if (item) item->setState(on);
  }
}

}  // namespace ruvu
