#include "linux/desktop/menus.h"

#include <webkit2/webkit2.h>

#include <utility>

#include "ground/identity.h"
#include "linux/glib/callbacks.h"

namespace ruvu::desktop {

namespace {

using platform::Command;

bool isEditingCommand(Command command) {
  switch (command) {
    case Command::Undo:
    case Command::Cut:
    case Command::Copy:
    case Command::Paste:
    case Command::SelectAll:
      return true;
    default:
      return false;
  }
}

const char* webEditingCommand(Command command) {
  switch (command) {
    case Command::Undo:
      return WEBKIT_EDITING_COMMAND_UNDO;
    case Command::Cut:
      return WEBKIT_EDITING_COMMAND_CUT;
    case Command::Copy:
      return WEBKIT_EDITING_COMMAND_COPY;
    case Command::Paste:
      return WEBKIT_EDITING_COMMAND_PASTE;
    default:
      return WEBKIT_EDITING_COMMAND_SELECT_ALL;
  }
}

// A standard editing command for the focused widget of `window`: the web page through
// WebKit's editing commands, or a text entry through its own clipboard operations (a
// GTK 3 entry keeps no undo history, so Undo leaves it alone).
void sendToFocus(GtkWindow* window, Command command) {
  if (window == nullptr) return;
  GtkWidget* focus = gtk_window_get_focus(window);
  if (focus == nullptr) return;
  if (WEBKIT_IS_WEB_VIEW(focus)) {
    webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(focus), webEditingCommand(command));
    return;
  }
  if (!GTK_IS_EDITABLE(focus)) return;
  GtkEditable* editable = GTK_EDITABLE(focus);
  switch (command) {
    case Command::Cut:
      gtk_editable_cut_clipboard(editable);
      break;
    case Command::Copy:
      gtk_editable_copy_clipboard(editable);
      break;
    case Command::Paste:
      gtk_editable_paste_clipboard(editable);
      break;
    case Command::SelectAll:
      gtk_editable_select_region(editable, 0, -1);
      break;
    default:
      break;
  }
}

// The window whose menu bar holds `widget`, following each menu up to the item it is
// attached to; null for a menu of its own, such as the tray item's.
GtkWindow* windowOf(GtkWidget* widget) {
  while (widget != nullptr) {
    GtkWidget* parent = gtk_widget_get_parent(widget);
    if (parent == nullptr) return GTK_IS_WINDOW(widget) ? GTK_WINDOW(widget) : nullptr;
    widget = GTK_IS_MENU(parent) ? gtk_menu_get_attach_widget(GTK_MENU(parent)) : parent;
  }
  return nullptr;
}

// The key and modifiers of a one-character key equivalent: Ctrl plus the key, and Shift
// as well for an upper-case letter.
std::optional<std::pair<guint, GdkModifierType>> acceleratorFor(const std::string& key) {
  if (key.empty() || !g_utf8_validate(key.c_str(), static_cast<gssize>(key.size()), nullptr)) {
    return std::nullopt;
  }
  const gunichar character = g_utf8_get_char(key.c_str());
  auto modifiers = GDK_CONTROL_MASK;
  gunichar base = character;
  if (g_unichar_isupper(character)) {
    modifiers = GdkModifierType(modifiers | GDK_SHIFT_MASK);
    base = g_unichar_tolower(character);
  }
  const guint keyval = gdk_unicode_to_keyval(base);
  if (keyval == 0 || (keyval & 0x01000000) != 0) return std::nullopt;  // no key of its own
  return std::pair{keyval, modifiers};
}

// The keys that do the same as `key` with the same modifiers, as in a browser: "=" (plus
// without Shift on most layouts) and the keypad's plus for "+", the keypad's minus for
// "-", the keypad's 0 for "0".
std::vector<guint> alternateKeys(guint key) {
  switch (key) {
    case GDK_KEY_plus:
      return {GDK_KEY_equal, GDK_KEY_KP_Add};
    case GDK_KEY_minus:
      return {GDK_KEY_KP_Subtract};
    case GDK_KEY_0:
      return {GDK_KEY_KP_0};
    default:
      return {};
  }
}

// The title as a GTK label with `key` (lower case) underlined at its first place in the
// title, and every underscore of the title itself doubled so that it shows as one.
std::string labelWithMnemonic(const std::string& title, char32_t key) {
  std::string label;
  bool marked = key == 0;
  for (const char* at = title.c_str(); *at != '\0'; at = g_utf8_next_char(at)) {
    const char* next = g_utf8_next_char(at);
    if (*at == '_') label += '_';
    if (!marked && g_unichar_tolower(g_utf8_get_char(at)) == key) {
      label += '_';
      marked = true;
    }
    label.append(at, next);
  }
  return label;
}

}  // namespace

// ---- DesktopMenuItem -------------------------------------------------------------------

DesktopMenuItem::DesktopMenuItem(Kind kind, std::string title,
                                 std::optional<platform::Command> command,
                                 std::string keyEquivalent)
    : kind_(kind),
      title_(std::move(title)),
      command_(command),
      keyEquivalent_(std::move(keyEquivalent)) {
  build(false);
}

DesktopMenuItem::~DesktopMenuItem() = default;

void DesktopMenuItem::setTitle(const std::string& title) {
  title_ = title;
  if (kind_ == Kind::Separator) return;
  showLabel(widget_.get());
}

void DesktopMenuItem::showLabel(GtkWidget* widget) const {
  if (mnemonic_ == 0) {
    gtk_menu_item_set_use_underline(GTK_MENU_ITEM(widget), FALSE);
    gtk_menu_item_set_label(GTK_MENU_ITEM(widget), title_.c_str());
    return;
  }
  gtk_menu_item_set_label(GTK_MENU_ITEM(widget), labelWithMnemonic(title_, mnemonic_).c_str());
  gtk_menu_item_set_use_underline(GTK_MENU_ITEM(widget), TRUE);
  // The accessible name is the title, without the mark.
  atk_object_set_name(gtk_widget_get_accessible(widget), title_.c_str());
}

void DesktopMenuItem::chooseMnemonic(std::u32string& taken) {
  if (kind_ == Kind::Separator) return;
  mnemonic_ = 0;
  for (const char* at = title_.c_str(); *at != '\0'; at = g_utf8_next_char(at)) {
    const gunichar character = g_utf8_get_char(at);
    const auto key = static_cast<char32_t>(g_unichar_tolower(character));
    if (g_unichar_isalnum(character) && taken.find(key) == std::u32string::npos) {
      mnemonic_ = key;
      taken += key;
      break;
    }
  }
  showLabel(widget_.get());
}

void DesktopMenuItem::setState(bool on) {
  state_ = on;
  if (kind_ == Kind::Separator) return;
  if (!checkable_) {
    build(true);
    return;
  }
  settingState_ = true;  // GTK 3 reports set_active as an activation
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget_.get()), state_ ? TRUE : FALSE);
  settingState_ = false;
}

void DesktopMenuItem::setEnabled(bool enabled) {
  enabled_ = enabled;
  if (kind_ == Kind::Separator) return;
  gtk_widget_set_sensitive(widget_.get(), enabled_ ? TRUE : FALSE);
}

void DesktopMenuItem::setRadio() {
  radio_ = true;
  if (kind_ == Kind::Separator) return;
  build(true);
}

void DesktopMenuItem::setTarget(std::weak_ptr<platform::CommandTarget> target) {
  target_ = std::move(target);
  hasTarget_ = true;
}

void DesktopMenuItem::setSubmenu(std::unique_ptr<platform::Menu> submenu) {
  auto menu = desktopMenu(std::move(submenu));
  if (!menu || kind_ == Kind::Separator) return;
  if (submenu_) gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget_.get()), nullptr);
  submenu_ = std::move(menu);
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget_.get()), submenu_->widget());
}

void DesktopMenuItem::choose(GtkWindow* window) {
  if (kind_ == Kind::Separator || !command_ || !enabled_) return;
  if (!hasTarget_) {
    // No target was ever given: a standard editing command goes to the focused widget.
    if (isEditingCommand(*command_)) sendToFocus(window, *command_);
    return;
  }
  if (const auto target = target_.lock()) target->perform(*command_);
}

void DesktopMenuItem::showAccelerator(guint key, GdkModifierType modifiers) {
  acceleratorKey_ = key;
  acceleratorModifiers_ = modifiers;
  if (kind_ == Kind::Separator) return;
  if (auto* label = GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(widget_.get())))) {
    gtk_accel_label_set_accel(label, key, modifiers);
  }
}

// Makes the GTK item: a plain item until a state is first set, then a check item in the
// same place (GTK 3 cannot give a plain item a check mark).
void DesktopMenuItem::build(bool check) {
  GtkWidget* fresh = nullptr;
  if (kind_ == Kind::Separator) {
    fresh = gtk_separator_menu_item_new();
  } else if (check) {
    fresh = gtk_check_menu_item_new();
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(fresh), state_ ? TRUE : FALSE);
    if (radio_) {
      // One choice of a group: drawn with a radio mark, and named so to screen readers.
      gtk_check_menu_item_set_draw_as_radio(GTK_CHECK_MENU_ITEM(fresh), TRUE);
      atk_object_set_role(gtk_widget_get_accessible(fresh), ATK_ROLE_RADIO_MENU_ITEM);
    }
    showLabel(fresh);
  } else {
    fresh = gtk_menu_item_new();
    showLabel(fresh);
  }
  auto owned = ownWidget(fresh);
  gtk_widget_set_sensitive(fresh, enabled_ ? TRUE : FALSE);
  gtk_widget_show(fresh);

  GObjectPtr<GtkWidget> previous = std::move(widget_);
  widget_ = std::move(owned);
  checkable_ = check;
  if (acceleratorKey_ != 0) showAccelerator(acceleratorKey_, acceleratorModifiers_);
  if (kind_ == Kind::Command) {
    activated_ =
        connectSignal(fresh, "activate", [this](GtkMenuItem* widget) { activated(widget); });
  }
  if (!previous) return;

  if (submenu_) {
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(previous.get()), nullptr);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(fresh), submenu_->widget());
  }
  if (GtkWidget* parent = gtk_widget_get_parent(previous.get()); GTK_IS_MENU_SHELL(parent)) {
    const GListPtr children(gtk_container_get_children(GTK_CONTAINER(parent)));
    const gint position = g_list_index(children.get(), previous.get());
    gtk_menu_shell_insert(GTK_MENU_SHELL(parent), fresh, position);
    gtk_container_remove(GTK_CONTAINER(parent), previous.get());
  }
}

void DesktopMenuItem::activated(GtkMenuItem* widget) {
  if (settingState_) return;
  if (checkable_) {
    // GTK has already flipped the check mark; the mark shows the state the program sets,
    // so it goes back until the command changes it.
    settingState_ = true;
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), state_ ? TRUE : FALSE);
    settingState_ = false;
  }
  // The command runs from the main loop, not from inside the activation (see
  // deferred_command.h): a modal dialog opened there would also hold the menu's own state.
  chosenIn_ = GObjectPtr<GtkWindow>::retain(windowOf(GTK_WIDGET(widget)));
  pendingChoice_.post([this] {
    const auto window = std::exchange(chosenIn_, {});
    choose(window.get());
  });
}

// ---- DesktopMenu -----------------------------------------------------------------------

std::unique_ptr<DesktopMenu> desktopMenu(std::unique_ptr<platform::Menu> menu) {
  if (dynamic_cast<DesktopMenu*>(menu.get()) == nullptr) return nullptr;
  return std::unique_ptr<DesktopMenu>(static_cast<DesktopMenu*>(menu.release()));
}

DesktopMenu::DesktopMenu(std::string title) : title_(std::move(title)), shell_(gtk_menu_new()) {}

DesktopMenu::~DesktopMenu() = default;

std::shared_ptr<platform::MenuItem> DesktopMenu::addItem(const std::string& title,
                                                         std::optional<platform::Command> command,
                                                         const std::string& keyEquivalent) {
  auto item = std::make_shared<DesktopMenuItem>(DesktopMenuItem::Kind::Command, title, command,
                                                keyEquivalent);
  gtk_menu_shell_append(GTK_MENU_SHELL(shell_.get()), item->widget());
  entries_.push_back(item);
  return item;
}

std::shared_ptr<platform::MenuItem> DesktopMenu::addSeparator() {
  auto item =
      std::make_shared<DesktopMenuItem>(DesktopMenuItem::Kind::Separator, "", std::nullopt, "");
  gtk_menu_shell_append(GTK_MENU_SHELL(shell_.get()), item->widget());
  entries_.push_back(item);
  return item;
}

std::vector<std::shared_ptr<platform::MenuItem>> DesktopMenu::items() const {
  return {entries_.begin(), entries_.end()};
}

GtkWidget* DesktopMenu::menuBar() {
  if (isBar_) return shell_.get();
  OwnedToplevel bar(gtk_menu_bar_new());
  for (const auto& item : entries_) {
    const auto keep = GObjectPtr<GtkWidget>::retain(item->widget());
    gtk_container_remove(GTK_CONTAINER(shell_.get()), item->widget());
    gtk_menu_shell_append(GTK_MENU_SHELL(bar.get()), item->widget());
    if (item->title().empty() && item->submenu() != nullptr) item->setTitle(identity::kProgramName);
  }
  shell_ = std::move(bar);
  isBar_ = true;
  gtk_widget_show(shell_.get());
  return shell_.get();
}

void DesktopMenu::useMnemonics() {
  std::u32string taken;
  for (const auto& item : entries_) {
    item->chooseMnemonic(taken);
    if (DesktopMenu* submenu = item->submenu()) submenu->useMnemonics();
  }
}

void DesktopMenu::connectAccelerators(GtkAccelGroup* group) {
  for (const auto& item : entries_) {
    if (auto accelerator = acceleratorFor(item->keyEquivalent())) {
      const auto [key, modifiers] = *accelerator;
      // The item shows its first key; the others do the same unseen.
      auto keys = alternateKeys(key);
      keys.insert(keys.begin(), key);
      for (const guint each : keys) {
        // The group owns the closure; the item may go first, and the shortcut then does
        // nothing.
        GClosure* closure = makeClosure(
            [weak = std::weak_ptr<DesktopMenuItem>(item)](GtkAccelGroup*, GObject* acceleratable,
                                                          guint, GdkModifierType) -> gboolean {
              const auto chosen = weak.lock();
              if (!chosen) return FALSE;
              chosen->choose(GTK_IS_WINDOW(acceleratable) ? GTK_WINDOW(acceleratable) : nullptr);
              return TRUE;
            });
        gtk_accel_group_connect(group, each, modifiers,
                                each == key ? GTK_ACCEL_VISIBLE : GtkAccelFlags(0), closure);
      }
      item->showAccelerator(key, modifiers);
    }
    if (DesktopMenu* submenu = item->submenu()) submenu->connectAccelerators(group);
  }
}

}  // namespace ruvu::desktop
