/*
 * Builds a GTK window as one vertical box: a menu bar once one is attached, a header row of
 * labels, spacers and buttons, and a web view that takes the remaining height. The window holds
 * the header's controls in controls_, so they keep working when a caller drops its pointer.
 * Delegates and command targets are held weakly and locked at each use, so one that is gone is
 * simply skipped. Button commands and the report of gained focus are posted to the main loop,
 * while the question whether to close is asked directly, because GTK waits for the answer.
 */
#include "linux/desktop/window.h"

#include <array>
#include <initializer_list>
#include <memory>
#include <utility>

#include "linux/desktop/deferred_command.h"
#include "linux/desktop/menus.h"
#include "linux/desktop/page_shortcuts.h"
#include "linux/desktop/resources.h"
#include "linux/glib/toolkit_quirks.h"
#include "linux/web/web_view.h"

namespace ruvu::desktop {

namespace {

using platform::TextColor;

// The header's own look: buttons slim enough for the bar's fixed height, and the two
// fixed signal colours, readable on light and dark themes alike.
constexpr const char* kStyleSheet = R"css(
.ruvu-header button { min-height: 22px; padding-top: 3px; padding-bottom: 3px; }
.ruvu-orange { color: #B65C00; }
.ruvu-green { color: #1E7B34; }
)css";

// Each class that colorClass can return has to be listed here: setTextColor clears the previous
// colour by this list, and a class left out would stay on the label beside the new one.
constexpr std::array kColorClasses{"dim-label", "ruvu-orange", "ruvu-green"};

const char* colorClass(TextColor color) {
  switch (color) {
    case TextColor::Secondary:
      return "dim-label";
    case TextColor::Orange:
      return "ruvu-orange";
    case TextColor::Green:
      return "ruvu-green";
    default:
      // No class means that the label keeps the theme's ordinary text colour.
      return nullptr;
  }
}

// The first of `names` that the icon theme has, else the first.
const char* themeIcon(std::initializer_list<const char*> names) {
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  for (const char* name : names) {
    if (theme != nullptr && gtk_icon_theme_has_icon(theme, name)) return name;
  }
  // Callers must pass at least one name, since the first is read here even when the theme has none
  // of them.
  return *names.begin();
}

// The theme icon drawing an image of the header's image buttons.
const char* iconFor(platform::HeaderImage image) {
  switch (image) {
    case platform::HeaderImage::ConnectionSettings:
      return themeIcon({"emblem-system-symbolic", "preferences-system-symbolic"});
  }
  // Reached only by a value that no case names; GTK's usual placeholder icon then shows.
  return "image-missing";
}

class HeaderLabel final : public platform::TextField {
 public:
  HeaderLabel(const std::string& text, const platform::Font& font, TextColor color)
      : label_(ownWidget(gtk_label_new(text.c_str()))) {
    GtkLabel* label = GTK_LABEL(label_.get());
    const PangoAttrListPtr attributes(pango_attr_list_new());
    const auto weight =
        font.weight == platform::FontWeight::Semibold ? PANGO_WEIGHT_SEMIBOLD : PANGO_WEIGHT_NORMAL;
    // Pango counts font sizes in 1024ths of a point, so 11 points become 11264. The multiplication
    // comes before the cast, which keeps a fraction of a point. The list takes ownership of each
    // attribute inserted, so only the list itself is freed.
    pango_attr_list_insert(attributes.get(),
                           pango_attr_size_new(static_cast<int>(font.size * PANGO_SCALE)));
    pango_attr_list_insert(attributes.get(), pango_attr_weight_new(weight));
    gtk_label_set_attributes(label, attributes.get());
    // The window may be narrower than every text at full length: texts end in "…" then.
    gtk_label_set_ellipsize(label, PANGO_ELLIPSIZE_END);
    gtk_label_set_single_line_mode(label, TRUE);
    // GTK centres a label's text by default; this keeps it at the left edge when the label gets
    // more width than it needs.
    gtk_label_set_xalign(label, 0.0F);
    setTextColor(color);
    gtk_widget_show(label_.get());
  }

  void setText(const std::string& text) override {
    gtk_label_set_text(GTK_LABEL(label_.get()), text.c_str());
  }
  std::string text() const override { return gtk_label_get_text(GTK_LABEL(label_.get())); }
  void setTextColor(TextColor color) override {
    GtkStyleContext* style = gtk_widget_get_style_context(label_.get());
    // Removing a class that is not set does nothing, so the present colour need not be known.
    for (const char* name : kColorClasses) gtk_style_context_remove_class(style, name);
    if (const char* name = colorClass(color)) gtk_style_context_add_class(style, name);
  }

  void describeForScreenReaders(const std::string& description, bool announcesChanges) override {
    AtkObject* accessible = gtk_widget_get_accessible(label_.get());
    atk_object_set_description(accessible, description.c_str());
    // A status bar's new text is read out; the label's own text-changed and name-changed
    // events carry it.
    if (announcesChanges) atk_object_set_role(accessible, ATK_ROLE_STATUSBAR);
  }

  GtkWidget* widget() const { return label_.get(); }

 private:
  GObjectPtr<GtkWidget> label_;
};

// Turns clicks on a ready-made GTK button, with a title or an icon, into one fixed command for its
// target.
class HeaderButton final : public platform::Button {
 public:
  HeaderButton(GtkWidget* button, platform::Command command,
               std::weak_ptr<platform::CommandTarget> target)
      : button_(ownWidget(button)),
        command_(command),
        target_(std::move(target)),
        clicked_(connectSignal(button, "clicked", [this](GtkButton*) {
          // From the main loop, as a menu item's (deferred_command.h): a press through the
          // accessibility bus comes from inside that bus call.
          pending_.post([this] {
            // The target is locked when the posted call runs, not at the press, so a target
            // destroyed in between gets no command.
            if (const auto commandTarget = target_.lock()) commandTarget->perform(command_);
          });
        })) {
    gtk_widget_show(button);
  }

  void setTitle(const std::string& title) override {
    gtk_button_set_label(GTK_BUTTON(button_.get()), title.c_str());
  }

  GtkWidget* widget() const { return button_.get(); }

 private:
  GObjectPtr<GtkWidget> button_;
  platform::Command command_;
  std::weak_ptr<platform::CommandTarget> target_;
  DeferredCommand pending_;
  // Declared after pending_, because members are destroyed in reverse order: the connection goes
  // first, while the pending_ that its handler posts to still exists.
  SignalConnection clicked_;
};

// The style sheet on the window's screen for as long as the window exists.
class ScreenStyle {
 public:
  explicit ScreenStyle(GtkWidget* window)
      : provider_(GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new())),
        screen_(GObjectPtr<GdkScreen>::retain(gtk_widget_get_screen(window))) {
    gtk_css_provider_load_from_data(provider_.get(), kStyleSheet, -1, nullptr);
    // Application priority puts these rules above the theme's and below the user's own style
    // sheet.
    gtk_style_context_add_provider_for_screen(screen_.get(), GTK_STYLE_PROVIDER(provider_.get()),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  ScreenStyle(const ScreenStyle&) = delete;
  ScreenStyle& operator=(const ScreenStyle&) = delete;
  ~ScreenStyle() {
    gtk_style_context_remove_provider_for_screen(screen_.get(),
                                                 GTK_STYLE_PROVIDER(provider_.get()));
  }

 private:
  GObjectPtr<GtkCssProvider> provider_;
  GObjectPtr<GdkScreen> screen_;
};

}  // namespace

DesktopWindow::DesktopWindow(GtkApplication* application, int width, int height,
                             PendingActivation& activation)
    : activation_(activation),
      window_(gtk_application_window_new(application)),
      accelerators_(GObjectPtr<GtkAccelGroup>::adopt(gtk_accel_group_new())),
      root_(ownWidget(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0))),
      header_(ownWidget(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0))) {
  GtkWindow* window = gtkWindow();
  // Stops GTK from showing a menu bar of the application's by itself; the bar comes from
  // attachMenuBar.
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), FALSE);
  gtk_window_set_default_size(window, width, height);
  gtk_window_add_accel_group(window, accelerators_.get());
  // Nothing looks this entry up again; controls_ holds it just so that the style lasts as long as
  // the window.
  controls_.push_back(std::make_shared<ScreenStyle>(window_.get()));

  gtk_style_context_add_class(gtk_widget_get_style_context(header_.get()), "ruvu-header");
  gtk_widget_set_valign(header_.get(), GTK_ALIGN_START);
  gtk_box_pack_start(GTK_BOX(root_.get()), header_.get(), FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), root_.get());
  gtk_widget_show(header_.get());
  gtk_widget_show(root_.get());

  // Never destroyed by GTK: the delegate hides the window itself, and without one the
  // window only hides.
  deleteEvent_ = connectSignalOr(window, "delete-event", TRUE,
                                 [this](GtkWidget* widget, GdkEvent*) -> gboolean {
                                   const auto delegate = delegate_.lock();
                                   // A delegate that answers false has settled the matter itself,
                                   // and this handler then leaves the window as it is.
                                   if (!delegate || delegate->windowShouldClose()) {
                                     gtk_widget_hide(widget);
                                   }
                                   // TRUE ends the handling of the event in both cases; GTK's
                                   // default would go on to destroy the window.
                                   return TRUE;
                                 });
  pageEditingKeys_ = givePageItsEditingKeys(window);
  // Told from the main loop, not from inside the toolkit's focus handling.
  activeWatch_ =
      connectSignal(window, "notify::is-active", [this](GtkWindow* changed, GParamSpec*) {
        // The property also changes when the window loses focus, which is not reported.
        if (!gtk_window_is_active(changed)) return;
        keyReport_ = whenIdle([this] {
          if (const auto delegate = delegate_.lock()) delegate->windowDidBecomeKey();
        });
      });
  mapped_ = connectSignalOr(window, "map-event", FALSE, [this](GtkWidget*, GdkEvent*) -> gboolean {
    // The flag is cleared as it is read, so one miniaturize() call minimizes one mapping and a
    // later ordinary show stays open. FALSE lets other handlers see the event.
    if (std::exchange(minimizeWhenMapped_, false)) gtk_window_iconify(gtkWindow());
    return FALSE;
  });
}

DesktopWindow::~DesktopWindow() = default;

void DesktopWindow::setTitle(const std::string& title) {
  gtk_window_set_title(gtkWindow(), title.c_str());
}

void DesktopWindow::setMinSize(int width, int height) {
  GdkGeometry geometry{};
  geometry.min_width = width;
  geometry.min_height = height;
  // The mask names the minimum size alone, so the zeros in the other fields of the geometry are
  // not taken as limits.
  gtk_window_set_geometry_hints(gtkWindow(), nullptr, &geometry, GDK_HINT_MIN_SIZE);
}

void DesktopWindow::center() {
  // Stays in force for later mappings too, which covers a window that is hidden now.
  gtk_window_set_position(gtkWindow(), GTK_WIN_POS_CENTER);
  if (!gtk_widget_get_visible(window_.get())) return;
  // Already on screen: GTK only centres at mapping, so move it there now.
  GdkDisplay* display = gtk_widget_get_display(window_.get());
  GdkWindow* surface = gtk_widget_get_window(window_.get());
  // The window's own monitor is preferred, so centring does not move it to another one. The
  // primary monitor serves when there is no GDK window yet, and a desktop may have no primary at
  // all.
  GdkMonitor* monitor = surface != nullptr ? gdk_display_get_monitor_at_window(display, surface)
                                           : gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) return;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0;
  int height = 0;
  gtk_window_get_size(gtkWindow(), &width, &height);
  // The work area leaves out panels and need not start at zero. An area of 1920×1048 at (0, 32)
  // puts a 1000×700 window at x = 460 and y = 32 + 174 = 206. On Wayland a program cannot place
  // its windows, so the move has no effect there.
  gtk_window_move(gtkWindow(), area.x + (area.width - width) / 2,
                  area.y + (area.height - height) / 2);
}

void DesktopWindow::setDelegate(std::weak_ptr<platform::WindowDelegate> delegate) {
  delegate_ = std::move(delegate);
}

void DesktopWindow::appendToHeader(GtkWidget* item) {
  // Without this a control would be stretched to the full height of the row.
  gtk_widget_set_valign(item, GTK_ALIGN_CENTER);
  gtk_box_pack_start(GTK_BOX(header_.get()), item, FALSE, FALSE, 0);
}

std::shared_ptr<platform::TextField> DesktopWindow::addLabel(const std::string& text,
                                                             const platform::Font& font,
                                                             TextColor color) {
  auto label = std::make_shared<HeaderLabel>(text, font, color);
  appendToHeader(label->widget());
  // The label is shared with the caller; this reference keeps it for the window's life.
  controls_.push_back(label);
  return label;
}

void DesktopWindow::addSpacer(int huggingPriority) {
  // A low hugging priority and below take the free width; GTK shares it among the
  // expanding items.
  const bool expands = huggingPriority <= platform::kLowHuggingPriority;
  GtkWidget* spacer = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  // A spacer that does not expand is an empty box without width, so it adds only the header's
  // spacing around it.
  gtk_widget_set_hexpand(spacer, expands ? TRUE : FALSE);
  gtk_widget_show(spacer);
  gtk_box_pack_start(GTK_BOX(header_.get()), spacer, expands ? TRUE : FALSE, TRUE, 0);
}

std::shared_ptr<platform::Button> DesktopWindow::addButton(
    const std::string& title, platform::Command command,
    std::weak_ptr<platform::CommandTarget> target) {
  auto button = std::make_shared<HeaderButton>(gtk_button_new_with_label(title.c_str()), command,
                                               std::move(target));
  appendToHeader(button->widget());
  controls_.push_back(button);
  return button;
}

void DesktopWindow::addImageButton(platform::HeaderImage image, const std::string& description,
                                   const std::string& toolTip, platform::Command command,
                                   std::weak_ptr<platform::CommandTarget> target) {
  GtkWidget* widget = gtk_button_new_from_icon_name(iconFor(image), GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_tooltip_text(widget, toolTip.c_str());
  // An icon has no text of its own for a screen reader to say, so the description becomes the
  // button's accessible name.
  atk_object_set_name(gtk_widget_get_accessible(widget), description.c_str());
  auto button = std::make_shared<HeaderButton>(widget, command, std::move(target));
  appendToHeader(button->widget());
  // No pointer is returned to the caller, so this entry is what keeps the button's click handling
  // alive.
  controls_.push_back(button);
}

std::shared_ptr<platform::WebView> DesktopWindow::makeWebView(
    std::weak_ptr<platform::WebViewDelegate> delegate) {
  // The old view has to leave the box first, or both would share the space below the header.
  if (web_) gtk_container_remove(GTK_CONTAINER(root_.get()), web_->widget());
  web_ = std::make_shared<DesktopWebView>(std::move(delegate), webExtensionFolder());
  // The gap comes from the last layOut; if that call is still to come, it sets the margin on this
  // view itself.
  gtk_widget_set_margin_top(web_->widget(), layout_.webGap);
  // Expanding and filling gives the view all the height that the bar and the header leave.
  gtk_box_pack_start(GTK_BOX(root_.get()), web_->widget(), TRUE, TRUE, 0);
  return web_;
}

void DesktopWindow::layOut(const platform::HeaderLayout& layout) {
  // Kept for makeWebView, which may run later and needs webGap.
  layout_ = layout;
  GtkWidget* header = header_.get();
  gtk_box_set_spacing(GTK_BOX(header), layout.spacing);
  gtk_widget_set_margin_top(header, layout.top);
  gtk_widget_set_margin_start(header, layout.side);
  gtk_widget_set_margin_end(header, layout.side);
  // The width of -1 leaves it to GTK. The height is a minimum: taller content would still stretch
  // the row.
  gtk_widget_set_size_request(header, -1, layout.height);
  if (web_) gtk_widget_set_margin_top(web_->widget(), layout.webGap);
}

void DesktopWindow::makeKeyAndOrderFront() {
  // Hands over whatever activation token is waiting, since a desktop may refuse to bring a window
  // forward without one.
  quirks::presentWindow(gtkWindow(), activation_.take());
}

void DesktopWindow::orderOut() {
  gtk_widget_hide(window_.get());
}

void DesktopWindow::miniaturize() {
  if (gtk_widget_get_mapped(window_.get()) != FALSE) {
    gtk_window_iconify(gtkWindow());
    return;
  }
  // A window that is not mapped is shown first and minimized by the map-event handler. The flag is
  // set before the show, so that the handler finds it however soon the event comes.
  minimizeWhenMapped_ = true;
  gtk_widget_show(window_.get());
}

bool DesktopWindow::isVisible() const {
  return gtk_widget_get_mapped(window_.get()) != FALSE;
}

bool DesktopWindow::isActive() const {
  return gtk_window_is_active(gtkWindow()) != FALSE;
}

// On X11 the urgency bit of WM_HINTS, which window managers and task bars show; Wayland has
// no such request, and GTK 3 does nothing there.
void DesktopWindow::setUrgent(bool urgent) {
  gtk_window_set_urgency_hint(gtkWindow(), urgent ? TRUE : FALSE);
}

void DesktopWindow::attachMenuBar(DesktopMenu& menu) {
  GtkWidget* bar = menu.menuBar();
  if (gtk_widget_get_parent(bar) != nullptr) return;  // already in this or another window
  // A main menu installed again replaces the old bar; the old bar's shortcuts are left to
  // it and do nothing once its menu is gone.
  if (menuBar_ && gtk_widget_get_parent(menuBar_.get()) == root_.get()) {
    gtk_container_remove(GTK_CONTAINER(root_.get()), menuBar_.get());
  }
  // A reference of the window's own keeps the pointer valid for the comparison above at the next
  // call, even if the bar's menu is gone by then.
  menuBar_ = GObjectPtr<GtkWidget>::retain(bar);
  gtk_box_pack_start(GTK_BOX(root_.get()), bar, FALSE, FALSE, 0);
  // Packing appends the bar after the header and a web view that is already there, so it is moved
  // to position 0, the top.
  gtk_box_reorder_child(GTK_BOX(root_.get()), bar, 0);
  // The group was added to the window in the constructor, so the shortcuts work as soon as they
  // are connected.
  menu.connectAccelerators(accelerators_.get());
  // Alt and a letter opens a menu of the bar, a letter chooses in an open menu.
  menu.useMnemonics();
}

void DesktopWindow::setListed(bool listed) {
  // The hints say what to skip, hence the reversed values. They concern only task bars and pagers
  // and do not hide the window itself.
  gtk_window_set_skip_taskbar_hint(gtkWindow(), listed ? FALSE : TRUE);
  gtk_window_set_skip_pager_hint(gtkWindow(), listed ? FALSE : TRUE);
}

}  // namespace ruvu::desktop
