/*
 * Turns the desktop's light or dark preference into GTK's dark-theme setting. The session bus is
 * looked up asynchronously; once it is there, GNOME's setting is applied first and the portal is
 * read whenever its name gains an owner. A usable portal value ends the GNOME subscription, and a
 * read that fails or gives an unusable value brings it back. portalReads_ numbers the reads so
 * that late answers are dropped.
 */
#include "linux/desktop/color_scheme.h"

#include <gtk/gtk.h>

#include <cstring>
#include <utility>

#include "linux/glib/async.h"
#include "linux/glib/callbacks.h"

namespace ruvu::desktop {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";
constexpr const char* kGnomeSchema = "org.gnome.desktop.interface";
constexpr int kCallTimeoutMs = 5000;

// The value inside any number of variant wrappings (Read answers v in v, ReadOne v).
GVariantPtr unwrapped(GVariant* value) {
  GVariantPtr current(g_variant_ref(value));
  // g_variant_get with "v" has already removed one wrapping, so a ReadOne answer of 1 arrives as a
  // plain uint32 and skips the loop, while Read's arrives as a variant around it and takes one
  // turn.
  while (g_variant_is_of_type(current.get(), G_VARIANT_TYPE_VARIANT)) {
    current.reset(g_variant_get_variant(current.get()));
  }
  return current;
}

std::optional<bool> darkFromPortalValue(GVariant* value) {
  const GVariantPtr inner = unwrapped(value);
  // An empty result is kept apart from false: it means there was no usable answer, not a
  // preference for light.
  if (!g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_UINT32)) return std::nullopt;
  return portalPrefersDark(g_variant_get_uint32(inner.get()));
}

}  // namespace

bool portalPrefersDark(std::uint32_t value) {
  return value == 1;
}

bool gnomePrefersDark(std::string_view value) {
  return value == "prefer-dark";
}

// The caller must keep the returned pointer, as the pending callback holds only a weak one. Shared
// ownership is also what weak_from_this in readPortal relies on.
std::shared_ptr<ColorSchemeFollower> ColorSchemeFollower::start() {
  auto follower = std::make_shared<ColorSchemeFollower>(Key{});
  const auto ready = asyncReady(
      std::weak_ptr<ColorSchemeFollower>(follower),
      [](ColorSchemeFollower& self, GObject*, GAsyncResult* result) {
        GErrorSlot error;
        auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, error.out()));
        self.busReady(std::move(bus));
      });
  g_bus_get(G_BUS_TYPE_SESSION, follower->cancellable_.get(), ready.callback, ready.data);
  return follower;
}

ColorSchemeFollower::ColorSchemeFollower(Key)
    : cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}

ColorSchemeFollower::~ColorSchemeFollower() {
  g_cancellable_cancel(cancellable_.get());
}

void ColorSchemeFollower::busReady(GObjectPtr<GDBusConnection> bus) {
  if (!bus) {
    followGnome();  // no session bus: GNOME's setting is all there is
    return;
  }
  bus_ = std::move(bus);
  // GNOME's setting until the portal answers (and for good when no portal ever does): the
  // watch below reports a change of owner only, so a portal that is not there says nothing.
  followGnome();
  // Both end with this object, so neither handler outlives it.
  settingChanged_ = subscribeToSignal(
      bus_.get(), kPortalName, kSettingsInterface, "SettingChanged", kPortalPath,
      [this](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
             GVariant* parameters) { portalSettingChanged(sender, parameters); });
  portal_.track(bus_.get(), kPortalName, [this](const std::string&) { portalOwnerChanged(); });
}

void ColorSchemeFollower::portalOwnerChanged() {
  // Counts up even when the owner is gone, so that a late answer from the previous one cannot
  // override GNOME's setting.
  ++portalReads_;
  if (portal_.owner().empty()) {
    followGnome();
    return;
  }
  readPortal("ReadOne");
}

// The callback keeps `method` as a bare pointer until the answer comes, so it must outlive the
// call; the callers pass string literals.
void ColorSchemeFollower::readPortal(const char* method) {
  const unsigned read = portalReads_;
  const auto ready =
      asyncReady([weak = weak_from_this(), method, read](GObject* source, GAsyncResult* result) {
        GErrorSlot error;
        const GVariantPtr reply(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
        if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
        const auto self = weak.lock();
        // If read 3 is pending and a SettingChanged raises the count to 4, the answer to read 3 is
        // dropped here.
        if (!self || read != self->portalReads_) return;
        self->portalAnswered(method, reply.get(), error.get());
      });
  g_dbus_connection_call(bus_.get(), kPortalName, kPortalPath, kSettingsInterface, method,
                         g_variant_new("(ss)", kAppearance, kColorScheme), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, cancellable_.get(), ready.callback,
                         ready.data);
}

void ColorSchemeFollower::portalAnswered(const char* method, GVariant* reply, GError* error) {
  if (reply == nullptr) {
    // Portals before version 2 have only Read; one without the setting answers an error.
    if (std::strcmp(method, "ReadOne") == 0 && error != nullptr &&
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) {
      // Tried once per read: a second failure arrives with method "Read", fails the test above and
      // falls back to GNOME.
      readPortal("Read");
      return;
    }
    followGnome();
    return;
  }
  GVariant* raw = nullptr;
  g_variant_get(reply, "(v)", &raw);
  const GVariantPtr value(raw);
  const auto dark = darkFromPortalValue(value.get());
  if (!dark) {
    followGnome();
    return;
  }
  stopFollowingGnome();
  apply(*dark);
}

void ColorSchemeFollower::portalSettingChanged(const gchar* sender, GVariant* parameters) {
  if (!portal_.sentByOwner(sender)) return;
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const gchar* space = nullptr;
  const gchar* key = nullptr;
  GVariant* raw = nullptr;
  g_variant_get(parameters, "(&s&sv)", &space, &key, &raw);
  const GVariantPtr value(raw);
  if (std::strcmp(space, kAppearance) != 0 || std::strcmp(key, kColorScheme) != 0) return;
  const auto dark = darkFromPortalValue(value.get());
  // Unlike an unusable answer to a read, this changes nothing: the current appearance stays and a
  // pending read still counts.
  if (!dark) return;
  ++portalReads_;  // a read still on its way says less than this
  stopFollowingGnome();
  apply(*dark);
}

void ColorSchemeFollower::followGnome() {
  if (!gnome_) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) return apply(false);
    const GSettingsSchemaPtr schema(g_settings_schema_source_lookup(source, kGnomeSchema, TRUE));
    // GSettings treats a missing key as a fatal error, so schema and key are both checked before
    // use; without them the result is light.
    if (!schema || !g_settings_schema_has_key(schema.get(), kColorScheme)) return apply(false);
    gnome_ = GObjectPtr<GSettings>::adopt(g_settings_new_full(schema.get(), nullptr, nullptr));
    gnomeChanged_ = connectSignal(gnome_.get(), "changed::color-scheme",
                                  [this](GSettings*, const gchar*) { followGnome(); });
  }
  // Read only after the handler is connected: GSettings promises "changed" just for keys read
  // while a handler was listening.
  const GCharPtr value(g_settings_get_string(gnome_.get(), kColorScheme));
  apply(gnomePrefersDark(value ? value.get() : ""));
}

void ColorSchemeFollower::stopFollowingGnome() {
  gnomeChanged_ = {};
  gnome_.reset();
}

void ColorSchemeFollower::apply(bool dark) {
  // applied_ starts empty, so the first call goes through even for false; later repeats leave GTK
  // alone.
  if (applied_ == dark) return;
  applied_ = dark;
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return;
  g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
}

}  // namespace ruvu::desktop
