/*
 * Posts and withdraws notifications over the session bus while following who owns the service's
 * name. watch comes first: it supplies the connection that the calls go out on and the owner
 * reports that whenKnown waits for and available reads. Each add builds one AddNotification call,
 * whose reply goes to its completion with a flag telling a service that is gone from other
 * failures. The calls share one cancellable, which shutdown cancels for good.
 */
#include "linux/notifications/shell_notifications.h"

#include <utility>

#include "ground/identity.h"
#include "linux/desktop/resources.h"
#include "linux/glib/async.h"
#include "linux/glib/callbacks.h"

namespace ruvu::desktop {

namespace {

constexpr const char* kEventCategory = "im.received";
// A service that does not answer within this time counts as failing this call.
constexpr int kCallTimeoutMs = 10000;

// The program's icon as the shell deserializes it: its SVG by file where that is found,
// else the themed icon named after the application.
GVariantPtr iconVariant() {
  // The file is tested first because a GFileIcon can be made for a path where nothing exists, and
  // the themed icon would then never be tried.
  const std::string path = iconPath();
  GObjectPtr<GIcon> icon;
  if (!path.empty() && g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
    const auto file = GObjectPtr<GFile>::adopt(g_file_new_for_path(path.c_str()));
    icon = GObjectPtr<GIcon>::adopt(g_file_icon_new(file.get()));
  } else {
    icon = GObjectPtr<GIcon>::adopt(g_themed_icon_new(identity::kApplicationId));
  }
  // May be null when the icon cannot be serialized; add then leaves the "icon" field out.
  GVariant* serialized = g_icon_serialize(icon.get());
  // Owned here whether GIO handed it over floating or not.
  return GVariantPtr(serialized != nullptr ? g_variant_take_ref(serialized) : nullptr);
}

const char* priorityOf(const ShellMessage& message) {
  if (message.critical) return "urgent";
  return message.banner ? "normal" : "low";
}

// The bus's answer that nobody owns the name (the call goes out without starting anyone),
// or that the owner left without answering: either way the notification is not shown.
bool foundNoOwner(const GError* error) {
  // The domain is checked before the codes, which mean something only within it. A call that runs
  // into kCallTimeoutMs fails in GIO's own error domain, so a slow service does not count as gone.
  return error != nullptr && error->domain == G_DBUS_ERROR &&
         (error->code == G_DBUS_ERROR_SERVICE_UNKNOWN ||
          error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER || error->code == G_DBUS_ERROR_NO_REPLY);
}

}  // namespace

ShellNotifications::ShellNotifications()
    : cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}

void ShellNotifications::watch(GDBusConnection* bus, std::function<void()> changed) {
  bus_ = GObjectPtr<GDBusConnection>::retain(bus);
  changed_ = std::move(changed);
  // The callbacks hold the object weakly, so the watch does not keep it alive. This needs the
  // object to be owned by a shared_ptr already; otherwise lock() yields nothing and no report
  // arrives.
  const std::weak_ptr<ShellNotifications> weak = weak_from_this();
  watch_ = watchBusName(
      bus, kName,
      [weak](GDBusConnection*, const gchar*, const gchar* owner) {
        if (const auto self = weak.lock()) self->ownerReported(owner != nullptr ? owner : "");
      },
      [weak](GDBusConnection*, const gchar*) {
        if (const auto self = weak.lock()) self->ownerReported({});
      });
}

// Takes both kinds of report, with an empty string for no owner. If the first report is ":1.5",
// the waiting steps run but changed_ does not; a later empty report differs from it and runs
// changed_, and a second empty one does nothing.
void ShellNotifications::ownerReported(std::string owner) {
  const bool first = !std::exchange(known_, true);
  const std::string before = std::exchange(owner_, std::move(owner));
  const bool changed = before != owner_;
  // The list is taken out before the steps run, and known_ is already set, so a step that calls
  // whenKnown again runs its own step at once instead of growing the list being walked.
  auto waiting = std::exchange(waiting_, {});
  for (auto& step : waiting) guarded(step);
  if (!first && changed && changed_) guarded(changed_);
}

void ShellNotifications::whenKnown(std::function<void()> step) {
  // Without a watch no report will come, so the step runs right away rather than waiting for good;
  // before watch is called, available() is false at that point.
  if (known_ || !watch_) {
    step();
  } else {
    waiting_.push_back(std::move(step));
  }
}

// Needs the bus given to watch. The optional fields are left out rather than sent empty, and a
// target goes along only with an action.
void ShellNotifications::add(const ShellMessage& message, AddDone done) {
  GVariantBuilder fields;
  g_variant_builder_init(&fields, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&fields, "{sv}", "title", g_variant_new_string(message.title.c_str()));
  g_variant_builder_add(&fields, "{sv}", "body", g_variant_new_string(message.body.c_str()));
  if (const GVariantPtr icon = iconVariant()) {
    g_variant_builder_add(&fields, "{sv}", "icon", icon.get());
  }
  g_variant_builder_add(&fields, "{sv}", "priority", g_variant_new_string(priorityOf(message)));
  if (message.conversation) {
    g_variant_builder_add(&fields, "{sv}", "category", g_variant_new_string(kEventCategory));
  }
  if (!message.defaultAction.empty()) {
    g_variant_builder_add(&fields, "{sv}", "default-action",
                          g_variant_new_string(message.defaultAction.c_str()));
    // The builder takes its own reference to the target, so the message keeps the one it holds.
    if (message.defaultActionTarget) {
      g_variant_builder_add(&fields, "{sv}", "default-action-target",
                            message.defaultActionTarget.get());
    }
  }
  // A floating reference, taken over by the call.
  GVariant* parameters =
      g_variant_new("(ssa{sv})", identity::kApplicationId, message.identifier.c_str(), &fields);
  // The reply handler captures only the completion, not this object, so it does not depend on the
  // object still being there when the reply comes.
  const auto ready = asyncReady([done = std::move(done)](GObject* source, GAsyncResult* result) {
    GErrorSlot error;
    const GVariantPtr reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    // Only shutdown cancels these calls, and it promises no callback. As the cancellable stays
    // cancelled, an add made after shutdown ends here too.
    if (error.get() != nullptr && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      return;
    }
    std::optional<std::string> failure;
    bool noOwner = false;
    if (!reply) {
      noOwner = foundNoOwner(error.get());
      // Takes off the "GDBus.Error:<name>: " prefix that GDBus puts before a remote error's text;
      // a local error's message stays as it is.
      if (error.get() != nullptr) g_dbus_error_strip_remote_error(error.get());
      failure = error.get() != nullptr ? error.get()->message : "Unknown error";
    }
    if (done) done(std::move(failure), noOwner);
  });
  // Without auto-start, a service with no owner gives an error at once, which reaches the
  // completion as noOwner. A reply that is not the empty tuple counts as a failure as well.
  g_dbus_connection_call(bus_.get(), kName, kPath, kInterface, "AddNotification", parameters,
                         G_VARIANT_TYPE_UNIT, G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs,
                         cancellable_.get(), ready.callback, ready.data);
}

void ShellNotifications::remove(const std::string& identifier) {
  // Also covers a call made before watch, when there is no connection yet.
  if (!bus_ || !available()) return;
  g_dbus_connection_call(bus_.get(), kName, kPath, kInterface, "RemoveNotification",
                         g_variant_new("(ss)", identity::kApplicationId, identifier.c_str()),
                         nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs,
                         cancellable_.get(), nullptr, nullptr);
}

// Cancelled calls still finish later on the main loop, where the reply handler drops them. Steps
// still waiting are discarded without being run, while a later whenKnown runs its step at once
// because the watch is gone.
void ShellNotifications::shutdown() {
  g_cancellable_cancel(cancellable_.get());
  watch_.reset();
  waiting_.clear();
  changed_ = nullptr;
}

}  // namespace ruvu::desktop
