#pragma once

#include <webkit2/webkit2.h>

#include "linux/glib/signals.h"
#include "linux/web/downloads.h"

namespace ruvu::desktop {

// Whether the page's context menu keeps an entry of the engine's: what works in this one
// window on the desk stays (clipboard and editing, spelling, opening a link as a click
// does, copying its address, saving a link or an image as a download, media controls);
// what would open a second window, leave the desk's page or open developer tools goes
// (new windows, back and forward, reload and stop, inspect element, full screen), as does
// any entry not known here.
bool keepsContextMenuAction(WebKitContextMenuAction action);

// The page's right-click menu, fitted to the window: the dropped entries are taken out
// (with the separators they leave doubled), and the link, image or media under the
// pointer are noted with `downloads` so that a save chosen in the menu is the user's.
class PageContextMenu {
 public:
  PageContextMenu(WebKitWebView* view, PageDownloads& downloads);
  PageContextMenu(const PageContextMenu&) = delete;
  PageContextMenu& operator=(const PageContextMenu&) = delete;

 private:
  SignalConnection contextMenu_;
};

}  // namespace ruvu::desktop
