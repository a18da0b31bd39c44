#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "linux/glib/glib_ptr.h"

namespace ruvu::desktop {

// A web context whose website data (local storage, IndexedDB, cache, ...) lives under the
// two base folders. Two things WebKitGTK does not do by itself: cookies are kept in
// memory only unless the cookie manager is given a storage file, and the web process
// sandbox is off unless switched on, which only counts before the first web process.
// The web processes' memory pressure settings, when given, can only be set at construction.
// Its web processes load the extensions in `extensionFolder` (none when it is empty), which
// is made readable inside the sandbox.
GObjectPtr<WebKitWebContext> makePersistentWebContext(
    const std::string& dataDir, const std::string& cacheDir,
    WebKitMemoryPressureSettings* webProcessMemory = nullptr,
    const std::string& extensionFolder = {});

}  // namespace ruvu::desktop
