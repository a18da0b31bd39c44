#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "linux/activation/pending_activation.h"
#include "linux/glib/glib_ptr.h"
#include "linux/glib/signals.h"
#include "linux/glib/sources.h"
#include "linux/glib/widgets.h"
#include "platform/window.h"

namespace ruvu::desktop {

class DesktopMenu;
class DesktopWebView;

// The desk window: a GtkApplicationWindow holding, top to bottom, the menu bar (once the
// application has one), the header bar (a horizontal GtkBox) and the web view.
class DesktopWindow final : public platform::Window {
 public:
  DesktopWindow(GtkApplication* application, int width, int height, PendingActivation& activation);
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;
  ~DesktopWindow() override;

  void setTitle(const std::string& title) override;
  void setMinSize(int width, int height) override;
  void center() override;
  void setDelegate(std::weak_ptr<platform::WindowDelegate> delegate) override;

  std::shared_ptr<platform::TextField> addLabel(const std::string& text, const platform::Font& font,
                                                platform::TextColor color) override;
  void addSpacer(int huggingPriority) override;
  std::shared_ptr<platform::Button> addButton(
      const std::string& title, platform::Command command,
      std::weak_ptr<platform::CommandTarget> target) override;
  void addImageButton(platform::HeaderImage image, const std::string& description,
                      const std::string& toolTip, platform::Command command,
                      std::weak_ptr<platform::CommandTarget> target) override;
  std::shared_ptr<platform::WebView> makeWebView(
      std::weak_ptr<platform::WebViewDelegate> delegate) override;
  void layOut(const platform::HeaderLayout& layout) override;

  void makeKeyAndOrderFront() override;
  void orderOut() override;
  void miniaturize() override;
  bool isVisible() const override;
  bool isActive() const override;
  void setUrgent(bool urgent) override;

  GtkWindow* gtkWindow() const { return GTK_WINDOW(window_.get()); }
  // Puts `menu` at the top of the window as its menu bar, with its shortcuts.
  void attachMenuBar(DesktopMenu& menu);
  // Whether the window shows in the task bar and the window switcher.
  void setListed(bool listed);

 private:
  void appendToHeader(GtkWidget* item);

  PendingActivation& activation_;
  OwnedToplevel window_;
  GObjectPtr<GtkAccelGroup> accelerators_;
  GObjectPtr<GtkWidget> root_;
  GObjectPtr<GtkWidget> header_;
  std::shared_ptr<DesktopWebView> web_;
  platform::HeaderLayout layout_;
  std::weak_ptr<platform::WindowDelegate> delegate_;
  // The header's labels and buttons, alive as long as the window.
  std::vector<std::shared_ptr<void>> controls_;
  GObjectPtr<GtkWidget> menuBar_;
  SignalConnection deleteEvent_;
  // Minimises the window once it is on screen: a compositor takes no minimise request for
  // a window it has not mapped yet.
  bool minimizeWhenMapped_ = false;
  SignalConnection mapped_;
  SignalConnection pageEditingKeys_;
  // Tells the delegate each time the window becomes the active one.
  SignalConnection activeWatch_;
  ScopedSource keyReport_;
};

}  // namespace ruvu::desktop
