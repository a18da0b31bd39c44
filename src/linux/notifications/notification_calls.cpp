// The calls to the notification server: GetCapabilities, and Notify with its hints.

#include <algorithm>
#include <utility>

#include "ground/identity.h"
#include "linux/desktop/resources.h"
#include "linux/glib/async.h"
#include "linux/glib/callbacks.h"
#include "linux/notifications/notification_server.h"

namespace ruvu::desktop {

namespace {

constexpr const char* kEventSound = "message-new-instant";
constexpr const char* kEventCategory = "im.received";
// A server that does not answer within this time counts as missing for this call.
constexpr int kCallTimeoutMs = 10000;

std::string iconUri() {
  std::string path = iconPath();
  if (path.empty() || !g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
    return identity::kApplicationId;
  }
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  return uri ? std::string(uri.get()) : path;
}

// The bus's answer that nobody owns the name and nothing could be started for it, as
// opposed to a call that timed out or that a busy server failed.
bool foundNoServer(const GError* error) {
  if (error == nullptr || error->domain != G_DBUS_ERROR) return false;
  switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FORK_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
    case G_DBUS_ERROR_SPAWN_FILE_INVALID:
    case G_DBUS_ERROR_SPAWN_NO_MEMORY:
      return true;
    default:
      return false;
  }
}

// The freedesktop urgency levels: 0 low, 1 normal, 2 critical.
guchar urgencyOf(const NotifyMessage& message) {
  if (message.critical) return 2;
  return message.banner ? 1 : 0;
}

}  // namespace

void NotificationServer::fetchCapabilities(CapabilitiesDone done) {
  waitingForCapabilities_.push_back(std::move(done));
  if (capabilitiesInFlight_) return;
  capabilitiesInFlight_ = true;
  const auto ready = asyncReady([weak = weak_from_this()](GObject* source, GAsyncResult* result) {
    GErrorSlot error;
    const GVariantPtr reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    if (isCancelled(error.get())) return;
    if (const auto self = weak.lock()) self->capabilitiesArrived(reply.get(), error.get());
  });
  g_dbus_connection_call(bus_.get(), kServerName, kServerPath, kServerInterface, "GetCapabilities",
                         nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                         cancellable_.get(), ready.callback, ready.data);
}

// The reply to GetCapabilities, or the error instead of one.
void NotificationServer::capabilitiesArrived(GVariant* reply, GError* error) {
  capabilitiesInFlight_ = false;
  std::optional<std::string> failure;
  if (reply != nullptr) {
    std::vector<std::string> list;
    GVariantIter* raw = nullptr;
    g_variant_get(reply, "(as)", &raw);
    GVariantIterPtr iter(raw);
    const gchar* capability = nullptr;
    while (g_variant_iter_loop(iter.get(), "&s", &capability)) list.emplace_back(capability);
    capabilities_ = std::move(list);
    noServer_ = false;
  } else {
    capabilities_.reset();
    noServer_ = foundNoServer(error);
    failure = messageOf(error);
  }
  auto waiting = std::exchange(waitingForCapabilities_, {});
  for (auto& step : waiting) guarded([&] { step(failure); });
}

bool NotificationServer::has(std::string_view capability) const {
  return capabilities_ && std::ranges::find(*capabilities_, capability) != capabilities_->end();
}

// The body as the server will read it: a server with "body-markup" reads markup, so the
// texts the desk's customers wrote are escaped and always show as written, never as links,
// images or broken markup. While the capabilities are unknown (the call failed, or a new
// server took the name) the server may read markup, so the body is escaped then too.
std::string NotificationServer::bodyText(const std::string& body) const {
  if (knowsCapabilities() && !has("body-markup")) return body;
  const GCharPtr escaped(g_markup_escape_text(body.c_str(), static_cast<gssize>(body.size())));
  return escaped.get();
}

void NotificationServer::notify(const NotifyMessage& message, NotifyDone done) {
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", "Open");

  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                        g_variant_new_string(identity::kDesktopEntry));
  if (message.conversation) {
    g_variant_builder_add(&hints, "{sv}", "category", g_variant_new_string(kEventCategory));
  }
  g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(urgencyOf(message)));
  // The program's own sound by its file; the desktop's, or an own sound whose file is
  // missing, by the theme's name.
  if (message.sound == platform::Sound::None) {
    g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
  } else if (const std::string file = message.sound == platform::Sound::Desktop
                                          ? std::string()
                                          : soundPath(platform::soundName(message.sound));
             !file.empty()) {
    g_variant_builder_add(&hints, "{sv}", "sound-file", g_variant_new_string(file.c_str()));
  } else {
    g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string(kEventSound));
  }

  const std::string icon = iconUri();
  const std::string body = bodyText(message.body);
  // A floating reference, taken over by the call.
  GVariant* parameters =
      g_variant_new("(susssasa{sv}i)", identity::kProgramName, message.replaces, icon.c_str(),
                    message.title.c_str(), body.c_str(), &actions, &hints, -1);
  const auto ready = asyncReady([done = std::move(done)](GObject* source, GAsyncResult* result) {
    GErrorSlot error;
    const GVariantPtr reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    if (isCancelled(error.get())) return;
    guint32 id = 0;
    if (reply) g_variant_get(reply.get(), "(u)", &id);
    std::optional<std::string> failure;
    if (!reply) {
      failure = messageOf(error.get());
    } else if (id == 0) {
      failure = "The notification server did not accept the notification";
    }
    if (done) done(id, std::move(failure));
  });
  g_dbus_connection_call(bus_.get(), kServerName, kServerPath, kServerInterface, "Notify",
                         parameters, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                         cancellable_.get(), ready.callback, ready.data);
}

void NotificationServer::close(std::uint32_t id) {
  if (!bus_) return;
  // Without a callback the call goes out with no reply expected; a server that has already
  // closed the notification has nothing to say about it.
  g_dbus_connection_call(bus_.get(), kServerName, kServerPath, kServerInterface,
                         "CloseNotification", g_variant_new("(u)", id), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, cancellable_.get(), nullptr,
                         nullptr);
}

// Any failure reads as "not said": a server without the property answers with an error,
// and one that does not answer in time says nothing about it either.
void NotificationServer::fetchInhibited(InhibitedDone done) {
  const auto ready = asyncReady([done = std::move(done)](GObject* source, GAsyncResult* result) {
    GErrorSlot error;
    const GVariantPtr reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    if (isCancelled(error.get())) return;
    if (done) done(boxedBoolean(reply.get()));
  });
  g_dbus_connection_call(bus_.get(), kServerName, kServerPath, kPropertiesInterface, "Get",
                         g_variant_new("(ss)", kServerInterface, kInhibitedProperty),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                         cancellable_.get(), ready.callback, ready.data);
}

}  // namespace ruvu::desktop
