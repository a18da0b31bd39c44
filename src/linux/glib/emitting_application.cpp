#include "linux/glib/emitting_application.h"

#include <memory>
#include <utility>

#include "linux/glib/callbacks.h"

// The GObject subclass behind makeEmittingApplication. GApplication calls its class's
// before_emit with the platform data of every activation, open and action; GtkApplication
// reads the startup notification from it there, and this class passes it on as well.

namespace {

struct RuvuEmittingApplication {
  GtkApplication parent;
};

struct RuvuEmittingApplicationClass {
  GtkApplicationClass parent;
};

constexpr const char* kSeenKey = "ruvu-platform-data-seen";

G_DEFINE_TYPE(RuvuEmittingApplication, ruvu_emitting_application, GTK_TYPE_APPLICATION)

void ruvu_emitting_application_before_emit(GApplication* application, GVariant* platformData) {
  G_APPLICATION_CLASS(ruvu_emitting_application_parent_class)
      ->before_emit(application, platformData);
  auto* seen = static_cast<ruvu::desktop::PlatformDataSeen*>(
      g_object_get_data(G_OBJECT(application), kSeenKey));
  if (seen != nullptr && *seen) ruvu::desktop::guarded([&] { (*seen)(platformData); });
}

void ruvu_emitting_application_class_init(RuvuEmittingApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->before_emit = ruvu_emitting_application_before_emit;
}

void ruvu_emitting_application_init(RuvuEmittingApplication* /*self*/) {}

}  // namespace

namespace ruvu::desktop {

GObjectPtr<GtkApplication> makeEmittingApplication(const char* applicationId,
                                                   GApplicationFlags flags, PlatformDataSeen seen) {
  auto application = GObjectPtr<GtkApplication>::adopt(
      GTK_APPLICATION(g_object_new(ruvu_emitting_application_get_type(), "application-id",
                                   applicationId, "flags", flags, nullptr)));
  g_object_set_data_full(G_OBJECT(application.get()), kSeenKey,
                         releaseToUserData(std::make_unique<PlatformDataSeen>(std::move(seen))),
                         destroyUserData<PlatformDataSeen>);
  return application;
}

}  // namespace ruvu::desktop
