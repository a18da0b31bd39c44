#pragma once

#include <webkit2/webkit2.h>

#include "linux/glib/signals.h"

namespace ruvu::desktop {

// What the desk's page may do beyond a browser tab's rights: nothing. Full screen and
// pointer lock are off (a page could otherwise cover the screen with a fake lock screen),
// and every permission the page asks for is refused: notifications, location, camera and
// microphone, devices, media keys, clipboard reading, pointer lock, website data access.
// Developer extras (the inspector) are off, and windows never open on their own. Service
// workers are off: a worker the page registered would sit between the program's checks and
// the desk's feed, and could answer them in the desk's place, across restarts (the
// program delivers notifications itself; a desk loses offline pages and its worker's own
// caching). Registrations stored before are removed.
class PageRights {
 public:
  explicit PageRights(WebKitWebView* view);
  PageRights(const PageRights&) = delete;
  PageRights& operator=(const PageRights&) = delete;

 private:
  SignalConnection permissionRequest_;
  SignalConnection enterFullscreen_;
};

// Removes from the process's environment the variables that make WebKitGTK turn its web
// process sandbox off or open an inspector server. Call at the start of main, before any
// thread is made.
void removeEngineOverrides();

}  // namespace ruvu::desktop
