#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>

#include "linux/glib/glib_ptr.h"

namespace ruvu::desktop {

// What the web engine may spend while the program waits in the tray all day.

using MemoryPressureSettingsPtr =
    std::unique_ptr<WebKitMemoryPressureSettings, FreeWith<webkit_memory_pressure_settings_free>>;

// Whether the only GL on this machine is a software one (llvmpipe, softpipe) or none: no
// GPU render node (renderD*) in `deviceFolder`, or Mesa told to render in software
// (LIBGL_ALWAYS_SOFTWARE). WebKit's accelerated compositing then repaints every change of
// the page through a software GL compositor, which costs more memory and processor time
// than its plain software painting.
bool onlySoftwareGl(const std::string& deviceFolder = "/dev/dri");

// Memory pressure limits, so that WebKit drops its caches and collects garbage early
// instead of letting a process grow towards the machine's whole memory. The web
// processes' settings go to the web context when it is made; the network process's are
// set here, before the first web view starts it.
MemoryPressureSettingsPtr webProcessMemoryPressure();
void limitNetworkProcessMemory();

// The view's settings: no hardware acceleration where the only GL is a software one (the
// engine's own default elsewhere), and the timers of a hidden page throttled more the
// longer it stays hidden (the feed check runs on the program's own timer, not the page's).
void tuneWebViewSettings(WebKitWebView* view);

// Switches the engine feature `identifier` (a WebKit preference, as in
// webkit_feature_get_identifier) on or off in `settings`; false when this engine has no
// such feature.
bool setFeatureWhereKnown(WebKitSettings* settings, std::string_view identifier, bool on);

}  // namespace ruvu::desktop
