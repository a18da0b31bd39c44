#pragma once

#include <memory>
#include <string>

#include "platform/commands.h"
#include "platform/images.h"
#include "platform/web_view.h"

namespace ruvu::platform {

enum class FontWeight { Regular, Semibold };

// A font of the system face; `size` in points.
struct Font {
  double size = 0;
  FontWeight weight = FontWeight::Regular;
};

enum class TextColor { Default, Secondary, Orange, Green };

// The hugging priority at and below which a header item takes the bar's free width.
inline constexpr int kLowHuggingPriority = 250;

// A non-editable text in the window whose text and colour can change.
class TextField {
 public:
  TextField() = default;
  TextField(const TextField&) = delete;
  TextField& operator=(const TextField&) = delete;
  virtual ~TextField() = default;

  // Replaces the shown text.
  virtual void setText(const std::string& text) = 0;
  // The shown text.
  virtual std::string text() const = 0;
  // Replaces the text colour.
  virtual void setTextColor(TextColor color) = 0;
  // What a screen reader says the label is (`description`, beside its text), and whether
  // it reads each new text out as a status line does.
  virtual void describeForScreenReaders(const std::string& description, bool announcesChanges) = 0;
};

// A push button whose title can change.
class Button {
 public:
  Button() = default;
  Button(const Button&) = delete;
  Button& operator=(const Button&) = delete;
  virtual ~Button() = default;

  // Replaces the button's title.
  virtual void setTitle(const std::string& title) = 0;
};

// Answers the window's close request.
class WindowDelegate {
 public:
  WindowDelegate() = default;
  WindowDelegate(const WindowDelegate&) = delete;
  WindowDelegate& operator=(const WindowDelegate&) = delete;
  virtual ~WindowDelegate() = default;

  // The user asked to close the window; false keeps it open.
  virtual bool windowShouldClose() = 0;
  // The window has become the active one, with the keyboard focus (also when the program
  // was already taken for active: the desktop may have left the window behind when it
  // was brought forward, and the user's own switch to it comes later).
  virtual void windowDidBecomeKey() = 0;
};

// Geometry of the header bar and of the web view below it, in points.
struct HeaderLayout {
  int spacing = 0;  // between neighbouring items
  int top = 0;      // from the content's top edge to the bar
  int side = 0;     // from each side edge to the bar
  int height = 0;   // the bar's fixed height
  int webGap = 0;   // from the bar's bottom to the web view
};

// The one desk window: a horizontal header bar of items over a web view.
class Window {
 public:
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  virtual ~Window() = default;

  // Sets the title shown by the window manager.
  virtual void setTitle(const std::string& title) = 0;
  // Sets the smallest size the user can resize the content to.
  virtual void setMinSize(int width, int height) = 0;
  // Centres the window on its screen.
  virtual void center() = 0;
  // Makes `delegate` answer close requests.
  virtual void setDelegate(std::weak_ptr<WindowDelegate> delegate) = 0;

  // Appends a label to the header bar in the system face at `font`.
  virtual std::shared_ptr<TextField> addLabel(const std::string& text, const Font& font,
                                              TextColor color) = 0;
  // Appends an empty view that takes free width (`huggingPriority` as a layout weight).
  virtual void addSpacer(int huggingPriority) = 0;
  // Appends a push button that sends `command` to `target`.
  virtual std::shared_ptr<Button> addButton(const std::string& title, Command command,
                                            std::weak_ptr<CommandTarget> target) = 0;
  // Appends a button showing an image, with an accessible description and a tool tip.
  virtual void addImageButton(HeaderImage image, const std::string& description,
                              const std::string& toolTip, Command command,
                              std::weak_ptr<CommandTarget> target) = 0;
  // Creates the web view below the header bar, with persistent website data.
  virtual std::shared_ptr<WebView> makeWebView(std::weak_ptr<WebViewDelegate> delegate) = 0;
  // Places the header bar and the web view with these distances.
  virtual void layOut(const HeaderLayout& layout) = 0;

  // Shows the window in front and gives it the keyboard focus.
  virtual void makeKeyAndOrderFront() = 0;
  // Hides the window without closing it.
  virtual void orderOut() = 0;
  // Minimises the window: it leaves the screen but stays in the desktop's window list
  // (shown minimised when it was hidden).
  virtual void miniaturize() = 0;
  // Whether the window is shown (mapped), whatever covers it.
  virtual bool isVisible() const = 0;
  // Whether the window is the active one, with the keyboard focus.
  virtual bool isActive() const = 0;
  // Asks the desktop to draw the agent's eye to the window (its task bar entry marked or
  // flashing) while `urgent`; false withdraws the request.
  virtual void setUrgent(bool urgent) = 0;
};

}  // namespace ruvu::platform
