#pragma once

#include <webkit2/webkit2.h>

#include <vector>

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
// (with the separators they leave doubled). Choosing one of its download items (a link,
// an image, a video or audio) notes that address with `downloads`, so that its download
// is the user's; a menu only opened and closed gives no such consent.
class PageContextMenu {
 public:
  PageContextMenu(WebKitWebView* view, PageDownloads& downloads);
  PageContextMenu(const PageContextMenu&) = delete;
  PageContextMenu& operator=(const PageContextMenu&) = delete;

 private:
  void watchDownloadItems(WebKitContextMenu* menu, WebKitHitTestResult* hit);

  PageDownloads& downloads_;
  SignalConnection contextMenu_;
  // The download items of the menu last opened.
  std::vector<SignalConnection> choices_;
};

}  // namespace ruvu::desktop
