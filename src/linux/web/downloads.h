#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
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
// (or the user chose a download item of the context menu for it), and at most one per
// HandOffLimit::kSpacing; anything else is cancelled before a byte is written. An allowed
// file is saved in the user's download folder (G_USER_DIRECTORY_DOWNLOAD, else
// ~/Downloads) under a safe base name of the suggested one, numbered ("name (1).ext", …)
// past any file already there; the name is claimed by creating the file, so two downloads
// never share one.
//
// A download is bounded while its data arrives: it stops when it passes the delegate's
// size limit (or announces more), and when what is still to come would leave the disk
// with less than kFreeSpaceReserve. One that stops, fails, is cancelled, or ends shorter
// than its announced length is reported failed, and neither its file nor the engine's
// partial file ("<file>.wkdownload") is kept. The delegate hears of its progress (at its
// start and at each tenth, or each few megabytes when its size is unknown), and of its end
// with the types the file was taken for by its name and its first bytes.
//
// Each file under way is listed in `ledgerPath` until it ends, so that what a crash or a
// kill leaves is removed at the next start; at quit every running download is cancelled
// and its files removed.
class PageDownloads {
 public:
  PageDownloads(WebKitWebContext* context, WebKitWebView* view,
                std::weak_ptr<platform::WebViewDelegate> delegate, std::string ledgerPath);
  PageDownloads(const PageDownloads&) = delete;
  PageDownloads& operator=(const PageDownloads&) = delete;
  ~PageDownloads();

  // A navigation the page was allowed to make, with whether the user's gesture was
  // behind it: a download that follows from it takes the same gesture.
  void noteNavigation(const platform::NavigationAction& action);
  // The user chose a download item of the context menu for `url` (a link, an image, a
  // video): the download of it that follows is the user's.
  void noteContextMenuChoice(std::string url);

 private:
  struct Download;

  void started(WebKitDownload* download);
  bool userAskedFor(const std::string& url) const;
  void destinationDecided(Download& entry, WebKitDownload* download);
  void dataReceived(Download& entry);
  void stop(Download& entry);
  void failed(Download& entry);
  void finished(Download& entry);
  void removeFiles(Download& entry);
  void unlist(const std::string& path);
  void reportProgress(Download& entry, std::uint64_t received);
  void forget(WebKitDownload* download);
  void writeLedger() const;
  void sweepLeftovers() const;

  WebKitWebView* view_;
  std::weak_ptr<platform::WebViewDelegate> delegate_;
  std::string ledgerPath_;
  SignalConnection started_;
  // The latest allowed navigations, newest last.
  std::deque<platform::NavigationAction> navigations_;
  std::vector<std::string> contextMenuChoices_;
  HandOffLimit limit_;
  std::uint64_t lastId_ = 0;
  // The files under way, as listed in the ledger.
  std::vector<std::string> underWay_;
  std::map<WebKitDownload*, std::unique_ptr<Download>> running_;
};

// The MIME types the file at `path` is taken for: by its name, then by its first bytes (a
// file that cannot be read is taken for unknown data).
std::vector<std::string> downloadContentTypes(const std::string& path);

}  // namespace ruvu::desktop
