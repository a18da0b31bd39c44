#pragma once

#include <webkit2/webkit2.h>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "linux/glib/glib_ptr.h"
#include "linux/glib/signals.h"
#include "linux/glib/sources.h"
#include "linux/services/hand_off_limit.h"
#include "platform/web_view.h"

namespace ruvu::desktop {

// The web context's downloads. A download goes ahead only when the delegate allows its
// address with the user's gesture as the engine saw it on the navigation that led to it
// (or the user chose it in the context menu), and at most one per HandOffLimit::kSpacing;
// anything else is cancelled before a byte is written. An allowed file is saved in the
// user's download folder (G_USER_DIRECTORY_DOWNLOAD, else ~/Downloads) under a safe base
// name of the suggested one, numbered ("name (1).ext", …) past any file already there; the
// name is claimed by creating the file, so two downloads never share one. The delegate
// hears of each saved or failed file.
class PageDownloads {
 public:
  PageDownloads(WebKitWebContext* context, WebKitWebView* view,
                std::weak_ptr<platform::WebViewDelegate> delegate);
  PageDownloads(const PageDownloads&) = delete;
  PageDownloads& operator=(const PageDownloads&) = delete;
  ~PageDownloads();

  // A navigation the page was allowed to make, with whether the user's gesture was
  // behind it: a download that follows from it takes the same gesture.
  void noteNavigation(const platform::NavigationAction& action);
  // The user opened the context menu on `urls` (a link, an image, a video): a download of
  // one of them chosen there is the user's.
  void noteContextMenuTargets(std::vector<std::string> urls);

 private:
  struct Download;

  void started(WebKitDownload* download);
  bool userAskedFor(const std::string& url) const;
  void forget(WebKitDownload* download);

  WebKitWebView* view_;
  std::weak_ptr<platform::WebViewDelegate> delegate_;
  SignalConnection started_;
  // The latest allowed navigations, newest last.
  std::deque<platform::NavigationAction> navigations_;
  std::vector<std::string> contextMenuTargets_;
  HandOffLimit limit_;
  std::map<WebKitDownload*, std::unique_ptr<Download>> running_;
};

}  // namespace ruvu::desktop
