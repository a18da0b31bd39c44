#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/commands.h"
#include "platform/images.h"

namespace ruvu::platform {

class Menu;

// One entry of a menu: a command item, a separator, or an item that opens a submenu.
class MenuItem {
 public:
  MenuItem() = default;
  MenuItem(const MenuItem&) = delete;
  MenuItem& operator=(const MenuItem&) = delete;
  virtual ~MenuItem() = default;

  // Changes the visible title.
  virtual void setTitle(const std::string& title) = 0;
  // Shows or clears the check mark.
  virtual void setState(bool on) = 0;
  // Shows the item's mark as one choice of a group (a radio mark) instead of a check mark.
  virtual void setRadio() = 0;
  // Makes the item choosable, or not: an item that cannot be chosen only shows its title.
  virtual void setEnabled(bool enabled) = 0;
  // Sends the item's command to `target` when chosen; without a target a standard
  // editing command goes to the focused widget.
  virtual void setTarget(std::weak_ptr<CommandTarget> target) = 0;
  // Makes the item open `submenu`; the item owns it from then on.
  virtual void setSubmenu(std::unique_ptr<Menu> submenu) = 0;
};

// A menu, built once and owned by whatever it is attached to.
class Menu {
 public:
  Menu() = default;
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;
  virtual ~Menu() = default;

  // Appends an item; `keyEquivalent` is one character ("" for none) to be used with the
  // platform's command modifier.
  virtual std::shared_ptr<MenuItem> addItem(const std::string& title,
                                            std::optional<Command> command,
                                            const std::string& keyEquivalent) = 0;
  // Appends a separator item.
  virtual std::shared_ptr<MenuItem> addSeparator() = 0;
  // Every item in menu order, separators included.
  virtual std::vector<std::shared_ptr<MenuItem>> items() const = 0;
};

// The program's item in the desktop's tray.
class StatusItem {
 public:
  StatusItem() = default;
  StatusItem(const StatusItem&) = delete;
  StatusItem& operator=(const StatusItem&) = delete;
  virtual ~StatusItem() = default;

  // Whether the item has a button whose image and title can be set.
  virtual bool hasButton() const = 0;
  // Sets the button's image, with an accessible description.
  virtual void setImage(TrayImage image, const std::string& description) = 0;
  // Sets the text shown beside the image ("" for none).
  virtual void setButtonTitle(const std::string& title) = 0;
  // Sets the count drawn on the image itself (0 for none), for trays that show no text.
  virtual void setCount(std::int64_t count) = 0;
  // Sets what the item says in words when pointed at (its title and tool tip).
  virtual void setToolTip(const std::string& text) = 0;
  // Shows the button with the look that asks for the user's attention, or with its usual
  // look.
  virtual void setAttention(bool attention) = 0;
  // Attaches the menu that a click on the item opens; the item owns it from then on.
  virtual void setMenu(std::unique_ptr<Menu> menu) = 0;
};

}  // namespace ruvu::platform
