/*
 * Puts a tray item on the session bus as an object, registers it with the StatusNotifier watcher
 * and reports through events_ whether that worked. Control runs from start() through connected(),
 * which exports the object and then watches the watcher's name; each new owner of that name leads
 * to a fresh registration. The current look is kept in look_, which show() replaces and property()
 * reads when a host asks. The item must be owned by a shared_ptr before start() is called, because
 * the callbacks take weak pointers to it.
 */
#include "linux/desktop/status_notifier_item.h"

#include <cstring>
#include <utility>

#include "linux/desktop/status_notifier_names.h"
#include "linux/glib/async.h"
#include "linux/glib/sources.h"

namespace ruvu::desktop {

namespace {

using namespace status_notifier;

// Must equal the interface name in the XML below, which is looked up by it.
constexpr const char* kInterface = "org.kde.StatusNotifierItem";

// The interface as hosts read it: the freedesktop StatusNotifierItem with KDE's activation
// token and the Ayatana label that GNOME's AppIndicator extension draws.
constexpr const char* kInterfaceXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="IconAccessibleDesc" type="s" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionAccessibleDesc" type="s" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="XAyatanaLabel" type="s" access="read"/>
    <property name="XAyatanaLabelGuide" type="s" access="read"/>
    <property name="XAyatanaOrderingIndex" type="u" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <method name="ProvideXdgActivationToken"><arg name="token" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewMenu"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
    <signal name="NewIconThemePath"><arg name="icon_theme_path" type="s"/></signal>
    <signal name="XAyatanaNewLabel"><arg name="label" type="s"/><arg name="guide" type="s"/></signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* interfaceInfo() {
  // Parsed once; the node lives as long as the program.
  static GDBusNodeInfo* const node = g_dbus_node_info_new_for_xml(kInterfaceXml, nullptr);
  // Borrowed from the node, so callers must not free it; null when the XML does not parse.
  return node != nullptr ? g_dbus_node_info_lookup_interface(node, kInterface) : nullptr;
}

GVariant* emptyPixmaps() {
  // An empty array has no element to take its type from, so the type is given explicitly.
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

GVariant* pixmapsOrNone(const GVariantPtr& pixmaps) {
  // Hands out a new reference, so that the look keeps its own when the caller releases the value.
  return pixmaps ? g_variant_ref(pixmaps.get()) : emptyPixmaps();
}

// A missing pixmap and an empty array count as different although a host reads both as an empty
// array; going from one to the other costs one needless signal.
bool samePixmaps(const GVariantPtr& a, const GVariantPtr& b) {
  if (!a || !b) return !a && !b;
  return g_variant_equal(a.get(), b.get()) != FALSE;
}

}  // namespace

// Stores its arguments and touches no bus: weak_from_this() yields nothing usable inside a
// constructor, so the connection waits for start().
StatusNotifierItem::StatusNotifierItem(std::string id, std::string iconThemePath,
                                       std::string menuPath, Events events)
    : id_(std::move(id)),
      iconThemePath_(std::move(iconThemePath)),
      menuPath_(std::move(menuPath)),
      events_(std::move(events)),
      cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}

StatusNotifierItem::~StatusNotifierItem() {
  // Ends a connection or registration call still in flight.
  g_cancellable_cancel(cancellable_.get());
}

void StatusNotifierItem::start() {
  const auto ready =
      asyncReady(weak_from_this(), [](StatusNotifierItem& item, GObject*, GAsyncResult* result) {
        GErrorSlot error;
        // A failed connection arrives in connected() as a null pointer, so success and failure
        // take the same path.
        item.connected(GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, error.out())));
      });
  g_bus_get(G_BUS_TYPE_SESSION, cancellable_.get(), ready.callback, ready.data);
}

// Each failure here is final for this item: it reports false and returns before the watcher is
// watched, so no registration follows.
void StatusNotifierItem::connected(GObjectPtr<GDBusConnection> bus) {
  if (!bus) {
    if (events_.registered) events_.registered(false);
    return;
  }
  bus_ = std::move(bus);
  GErrorSlot error;
  // Exported before the watcher's name is watched, because a registration invites hosts to read
  // the properties at this path straight away.
  exported_ = exportObject(bus_.get(), kPath, interfaceInfo(), shared_from_this(), error.out());
  if (!exported_) {
    g_warning("%s: the tray item could not be put on the bus: %s", id_.c_str(),
              error ? error.get()->message : "");
    if (events_.registered) events_.registered(false);
    return;
  }
  // The watch reports at once whether the watcher has an owner, and then each change.
  const std::weak_ptr<StatusNotifierItem> weak = weak_from_this();
  watcher_ = watchBusName(
      bus_.get(), kWatcherName,
      [weak](GDBusConnection*, const gchar*, const gchar* owner) {
        if (const auto item = weak.lock()) item->watcherChanged(owner != nullptr ? owner : "");
      },
      [weak](GDBusConnection*, const gchar*) {
        if (const auto item = weak.lock()) item->watcherChanged("");
      });
}

// Runs for each change of the watcher's owner, with an empty name when it has none. Suppose a
// registration goes out with attempts_ at 1 and the watcher then restarts: its leaving makes the
// count 2 and its return makes it 3, so a late answer to attempt 1 no longer matches.
void StatusNotifierItem::watcherChanged(const std::string& owner) {
  ++attempts_;  // an answer still on its way is the earlier watcher's
  if (owner.empty()) {
    // Passes the number just raised, so the loss is not mistaken for an outdated answer.
    registrationAnswered(attempts_, false);
    return;
  }
  registerWithWatcher();
}

// Registered by the object path: watchers take the caller's name as the item's service.
void StatusNotifierItem::registerWithWatcher() {
  // Copied into the callback, since attempts_ may have moved on by the time the answer comes.
  const unsigned attempt = attempts_;
  const auto ready = asyncReady(
      weak_from_this(), [attempt](StatusNotifierItem& item, GObject* source, GAsyncResult* result) {
        GErrorSlot error;
        const GVariantPtr reply(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
        // The reply's content is not looked at: getting one means the item was taken, while an
        // error or a timeout means it was not. There is no second try until the watcher's owner
        // changes.
        item.registrationAnswered(attempt, reply != nullptr);
      });
  g_dbus_connection_call(bus_.get(), kWatcherName, kWatcherPath, kWatcherInterface,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", kPath), nullptr,
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, cancellable_.get(),
                         ready.callback, ready.data);
}

void StatusNotifierItem::registrationAnswered(unsigned attempt, bool taken) {
  // Drops outdated answers and repeats. When the name passes straight from one owner to another,
  // registered_ stays true during the new call, and a successful answer raises no event.
  if (attempt != attempts_ || registered_ == taken) return;
  registered_ = taken;
  if (events_.registered) events_.registered(taken);
}

void StatusNotifierItem::show(StatusNotifierLook look) {
  // The new look is in place before a signal goes out, because a host answers a signal by reading
  // the properties, which come from look_.
  StatusNotifierLook before = std::exchange(look_, std::move(look));
  const StatusNotifierLook& now = look_;
  // Before the bus is there the look is only stored; hosts read it once the item is registered.
  if (!bus_) return;
  if (before.title != now.title) emit("NewTitle");
  // The description has no signal of its own, so a change of it alone is announced as a new icon
  // too.
  if (before.iconName != now.iconName || !samePixmaps(before.iconPixmap, now.iconPixmap) ||
      before.iconDescription != now.iconDescription) {
    emit("NewIcon");
  }
  if (before.attentionIconName != now.attentionIconName ||
      !samePixmaps(before.attentionPixmap, now.attentionPixmap) ||
      before.attentionDescription != now.attentionDescription) {
    emit("NewAttentionIcon");
  }
  if (before.toolTipTitle != now.toolTipTitle || before.toolTipText != now.toolTipText) {
    emit("NewToolTip");
  }
  // This signal and the label's carry the new values themselves; the ones above only tell the host
  // to read again.
  if (before.status != now.status) emit("NewStatus", g_variant_new("(s)", now.status.c_str()));
  if (before.label != now.label || before.labelGuide != now.labelGuide) {
    emit("XAyatanaNewLabel", g_variant_new("(ss)", now.label.c_str(), now.labelGuide.c_str()));
  }
}

void StatusNotifierItem::emit(const char* signal, GVariant* parameters) {
  // The null destination makes this a broadcast, so each listening host gets it. The call takes
  // over floating parameters, so callers need not free them.
  g_dbus_connection_emit_signal(bus_.get(), nullptr, kPath, kInterface, signal, parameters,
                                nullptr);
}

// Every method, including one that does nothing here, falls through to the single empty reply at
// the end, so the host's call does not run into its timeout.
void StatusNotifierItem::methodCalled(const gchar*, const gchar* method, GVariant* parameters,
                                      GDBusMethodInvocation* invocation) {
  if (std::strcmp(method, "Activate") == 0) {
    // Answered first; the window comes up from the main loop.
    postToMainLoop([weak = weak_from_this()] {
      if (const auto item = weak.lock(); item && item->events_.activated) {
        item->events_.activated();
      }
    });
  } else if (std::strcmp(method, "ProvideXdgActivationToken") == 0) {
    // Points into `parameters`, so it is valid only as long as they are. The token is passed on at
    // once, not posted, so a token sent before Activate is there before the activation runs.
    const gchar* token = nullptr;
    g_variant_get(parameters, "(&s)", &token);
    if (token != nullptr && *token != '\0' && events_.activationToken) {
      events_.activationToken(token);
    }
  }
  // ContextMenu, SecondaryActivate and Scroll ask for nothing the item does: the host
  // shows the menu itself.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Answers each property named in the interface XML, so a property added there needs a branch here
// too; a name without one gives null.
GVariant* StatusNotifierItem::property(const gchar* name) {
  // GVariant strings must be valid UTF-8, so the texts in the look have to be as well.
  const auto text = [](const std::string& value) { return g_variant_new_string(value.c_str()); };
  const std::string_view property(name);
  if (property == "Category") return g_variant_new_string("ApplicationStatus");
  if (property == "Id") return text(id_);
  if (property == "Title") return text(look_.title);
  if (property == "Status") return text(look_.status);
  if (property == "WindowId") return g_variant_new_int32(0);
  if (property == "IconThemePath") return text(iconThemePath_);
  // menuPath_ must be a valid D-Bus object path, which GVariant requires of this type.
  if (property == "Menu") return g_variant_new_object_path(menuPath_.c_str());
  // False tells hosts that the item can be activated, and is more than a menu to open.
  if (property == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (property == "IconName") return text(look_.iconName);
  if (property == "IconPixmap") return pixmapsOrNone(look_.iconPixmap);
  if (property == "IconAccessibleDesc") return text(look_.iconDescription);
  if (property == "OverlayIconName") return g_variant_new_string("");
  if (property == "OverlayIconPixmap") return emptyPixmaps();
  if (property == "AttentionIconName") return text(look_.attentionIconName);
  if (property == "AttentionIconPixmap") return pixmapsOrNone(look_.attentionPixmap);
  if (property == "AttentionAccessibleDesc") return text(look_.attentionDescription);
  if (property == "AttentionMovieName") return g_variant_new_string("");
  if (property == "ToolTip") {
    // The "@" places the ready-made array in the tuple, which takes over its floating reference.
    // The icon name and pixmaps are left empty, so the tool tip carries only its title and text.
    return g_variant_new("(s@a(iiay)ss)", "", emptyPixmaps(), look_.toolTipTitle.c_str(),
                         look_.toolTipText.c_str());
  }
  if (property == "XAyatanaLabel") return text(look_.label);
  if (property == "XAyatanaLabelGuide") return text(look_.labelGuide);
  if (property == "XAyatanaOrderingIndex") return g_variant_new_uint32(0);
  return nullptr;
}

}  // namespace ruvu::desktop
