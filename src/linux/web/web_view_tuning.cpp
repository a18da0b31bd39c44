#include "linux/web/web_view_tuning.h"

#include <glib.h>

#include <memory>
#include <string_view>

namespace ruvu::desktop {

namespace {

// The web process: under pressure (and dropping caches) from about 100 MB of its own
// memory, critically from 150 MB; the desk page needs well under that once loaded. No kill
// threshold: a page over the limit is never ended for it.
constexpr guint kWebProcessLimitMb = 300;
// The network process holds the connection and the cookie store: from about 33 MB.
constexpr guint kNetworkProcessLimitMb = 100;
constexpr double kConservativeThreshold = 0.33;
constexpr double kStrictThreshold = 0.5;
// How often a process compares its memory with the limit. Each comparison reads the whole of
// the process's /proc/self/smaps: a few milliseconds of processor time for a web process. The
// web process keeps the engine's default of 30 s, since the desk page is what grows; the
// network process, which grows slowly, looks every five minutes (at 30 s its readings cost
// more than all of its work for the checks).
constexpr double kWebProcessPollSeconds = 30.0;
constexpr double kNetworkProcessPollSeconds = 300.0;

MemoryPressureSettingsPtr pressureSettings(guint limitMb, double pollSeconds) {
  MemoryPressureSettingsPtr settings(webkit_memory_pressure_settings_new());
  webkit_memory_pressure_settings_set_memory_limit(settings.get(), limitMb);
  webkit_memory_pressure_settings_set_strict_threshold(settings.get(), kStrictThreshold);
  webkit_memory_pressure_settings_set_conservative_threshold(settings.get(),
                                                             kConservativeThreshold);
  webkit_memory_pressure_settings_set_poll_interval(settings.get(), pollSeconds);
  return settings;
}

bool mesaForcedToSoftware() {
  const char* value = g_getenv("LIBGL_ALWAYS_SOFTWARE");
  return value != nullptr && *value != '\0' && std::string_view(value) != "0" &&
         g_ascii_strcasecmp(value, "false") != 0;
}

bool hasRenderNode(const std::string& deviceFolder) {
  const GDirPtr folder(g_dir_open(deviceFolder.c_str(), 0, nullptr));
  if (!folder) return false;
  while (const char* name = g_dir_read_name(folder.get())) {
    if (g_str_has_prefix(name, "renderD")) return true;
  }
  return false;
}

}  // namespace

bool setFeatureWhereKnown(WebKitSettings* settings, std::string_view identifier, bool on) {
  using FeatureListPtr = std::unique_ptr<WebKitFeatureList, FreeWith<webkit_feature_list_unref>>;
  const FeatureListPtr features(webkit_settings_get_all_features());
  for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
    if (identifier == webkit_feature_get_identifier(feature)) {
      webkit_settings_set_feature_enabled(settings, feature, on ? TRUE : FALSE);
      return true;
    }
  }
  return false;
}

bool onlySoftwareGl(const std::string& deviceFolder) {
  return mesaForcedToSoftware() || !hasRenderNode(deviceFolder);
}

MemoryPressureSettingsPtr webProcessMemoryPressure() {
  return pressureSettings(kWebProcessLimitMb, kWebProcessPollSeconds);
}

void limitNetworkProcessMemory() {
  webkit_website_data_manager_set_memory_pressure_settings(
      pressureSettings(kNetworkProcessLimitMb, kNetworkProcessPollSeconds).get());
}

void tuneWebViewSettings(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  if (onlySoftwareGl()) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  setFeatureWhereKnown(settings, "HiddenPageDOMTimerThrottlingAutoIncreases", true);
}

}  // namespace ruvu::desktop
