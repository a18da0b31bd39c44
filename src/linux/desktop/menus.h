#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "linux/desktop/deferred_command.h"
#include "linux/glib/glib_ptr.h"
#include "linux/glib/signals.h"
#include "linux/glib/widgets.h"
#include "platform/menus.h"

namespace ruvu::desktop {

class DesktopMenu;

// One GtkMenuItem (a GtkCheckMenuItem once a state is set, a GtkSeparatorMenuItem for a
// separator). Choosing it sends its command to the target, or, for a standard editing
// command without a target, to the focused widget of the window it was chosen in.
class DesktopMenuItem final : public platform::MenuItem {
 public:
  enum class Kind { Command, Separator };

  DesktopMenuItem(Kind kind, std::string title, std::optional<platform::Command> command,
                  std::string keyEquivalent);
  DesktopMenuItem(const DesktopMenuItem&) = delete;
  DesktopMenuItem& operator=(const DesktopMenuItem&) = delete;
  ~DesktopMenuItem() override;

  void setTitle(const std::string& title) override;
  void setState(bool on) override;
  void setEnabled(bool enabled) override;
  void setRadio() override;
  void setTarget(std::weak_ptr<platform::CommandTarget> target) override;
  void setSubmenu(std::unique_ptr<platform::Menu> submenu) override;

  GtkWidget* widget() const { return widget_.get(); }
  const std::string& title() const { return title_; }
  const std::string& keyEquivalent() const { return keyEquivalent_; }
  DesktopMenu* submenu() const { return submenu_.get(); }

  // Runs the item's command as if chosen in `window` (may be null).
  void choose(GtkWindow* window);
  // Shows `key` with `modifiers` as the item's shortcut.
  void showAccelerator(guint key, GdkModifierType modifiers);
  // Gives the item an underlined access key (Alt+key in the menu bar, the key in an open
  // menu): the first letter or digit of its title that `taken` does not hold yet, which is
  // added to `taken`. A later title keeps that key where it has the letter, else goes
  // without one. The title the item reports, and its accessible name, stay as given.
  void chooseMnemonic(std::u32string& taken);

 private:
  void build(bool check);
  // Sets the GTK item's label: the title, with the access key marked when it has one.
  void showLabel(GtkWidget* widget) const;
  // The handler of the GTK item's "activate".
  void activated(GtkMenuItem* widget);

  Kind kind_;
  std::string title_;
  std::optional<platform::Command> command_;
  std::string keyEquivalent_;
  std::weak_ptr<platform::CommandTarget> target_;
  bool hasTarget_ = false;
  std::unique_ptr<DesktopMenu> submenu_;
  bool checkable_ = false;
  bool radio_ = false;
  bool state_ = false;
  bool enabled_ = true;
  bool settingState_ = false;
  char32_t mnemonic_ = 0;  // lower case; 0 for none
  guint acceleratorKey_ = 0;
  GdkModifierType acceleratorModifiers_ = GdkModifierType(0);
  GObjectPtr<GtkWidget> widget_;
  SignalConnection activated_;
  // A choice made in the menu, run from the main loop.
  GObjectPtr<GtkWindow> chosenIn_;
  DeferredCommand pendingChoice_;
};

// A GtkMenu of DesktopMenuItems; the main menu turns into a GtkMenuBar for the window.
class DesktopMenu final : public platform::Menu {
 public:
  explicit DesktopMenu(std::string title);
  DesktopMenu(const DesktopMenu&) = delete;
  DesktopMenu& operator=(const DesktopMenu&) = delete;
  ~DesktopMenu() override;

  std::shared_ptr<platform::MenuItem> addItem(const std::string& title,
                                              std::optional<platform::Command> command,
                                              const std::string& keyEquivalent) override;
  std::shared_ptr<platform::MenuItem> addSeparator() override;
  std::vector<std::shared_ptr<platform::MenuItem>> items() const override;

  const std::vector<std::shared_ptr<DesktopMenuItem>>& entries() const { return entries_; }
  // The GtkMenu, or the GtkMenuBar after `menuBar`.
  GtkWidget* widget() const { return shell_.get(); }
  // Moves the items, in order, into a GtkMenuBar and returns it; a top-level item without
  // a title (the application menu's) is labelled with the program's name.
  GtkWidget* menuBar();
  // Makes the items' key equivalents Ctrl shortcuts in `group` (a window's), here and in
  // submenus.
  void connectAccelerators(GtkAccelGroup* group);
  // Gives each item an access key of its own within its menu, here and in submenus.
  void useMnemonics();

 private:
  std::string title_;
  OwnedToplevel shell_;
  bool isBar_ = false;
  std::vector<std::shared_ptr<DesktopMenuItem>> entries_;
};

// The menu as this platform's own, or null for a menu made elsewhere (which is dropped).
std::unique_ptr<DesktopMenu> desktopMenu(std::unique_ptr<platform::Menu> menu);

}  // namespace ruvu::desktop
