#include "linux/web/downloads.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "linux/glib/callbacks.h"
#include "linux/web/download_names.h"

namespace ruvu::desktop {

namespace {

// How many allowed navigations are remembered for the downloads that follow them.
constexpr std::size_t kRememberedNavigations = 16;
// How many numbered names are tried before a download gives up.
constexpr int kMostNumberedNames = 1000;

std::string downloadFolder() {
  if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return folder;
  const GCharPtr fallback(g_build_filename(g_get_home_dir(), "Downloads", nullptr));
  return fallback.get();
}

// Claims a free name for `name` in `folder` by creating the file there (never opening one
// that exists) and returns its path; absent when no name could be claimed.
std::optional<std::string> claimFreePath(const std::string& folder, const std::string& name) {
  if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) return std::nullopt;
  for (int n = 0; n < kMostNumberedNames; ++n) {
    const GCharPtr path(
        g_build_filename(folder.c_str(), numberedFileName(name, n).c_str(), nullptr));
    const int fd = g_open(path.get(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
      close(fd);
      return std::string(path.get());
    }
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

std::string requestAddress(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

}  // namespace

// One download under way, from its start to its end.
struct PageDownloads::Download {
  GObjectPtr<WebKitDownload> download;
  std::string fileName;             // as saved, once a name is claimed
  std::optional<std::string> path;  // the claimed file
  bool refused = false;
  bool failed = false;
  SignalConnection decideDestination;
  SignalConnection failedSignal;
  SignalConnection finished;
};

PageDownloads::PageDownloads(WebKitWebContext* context, WebKitWebView* view,
                             std::weak_ptr<platform::WebViewDelegate> delegate)
    : view_(view),
      delegate_(std::move(delegate)),
      started_(connectSignal(
          context, "download-started",
          [this](WebKitWebContext*, WebKitDownload* download) { started(download); })) {}

PageDownloads::~PageDownloads() {
  for (auto& [key, running] : running_) webkit_download_cancel(running->download.get());
}

void PageDownloads::noteNavigation(const platform::NavigationAction& action) {
  navigations_.push_back(action);
  while (navigations_.size() > kRememberedNavigations) navigations_.pop_front();
}

void PageDownloads::noteContextMenuTargets(std::vector<std::string> urls) {
  contextMenuTargets_ = std::move(urls);
}

bool PageDownloads::userAskedFor(const std::string& url) const {
  if (std::find(contextMenuTargets_.begin(), contextMenuTargets_.end(), url) !=
      contextMenuTargets_.end()) {
    return true;
  }
  const auto latest = std::find_if(navigations_.rbegin(), navigations_.rend(),
                                   [&](const auto& action) { return action.url == url; });
  return latest != navigations_.rend() && latest->userGesture;
}

void PageDownloads::started(WebKitDownload* download) {
  auto running = std::make_unique<Download>();
  running->download = GObjectPtr<WebKitDownload>::retain(download);
  const std::string address = requestAddress(download);

  const bool fromThisView = webkit_download_get_web_view(download) == view_;
  const bool allowed = guardedOr(false, [&] {
    const auto delegate = delegate_.lock();
    if (!delegate || !fromThisView) return false;
    platform::NavigationAction action{.url = address, .userGesture = userAskedFor(address)};
    return delegate->mayDownload(action);
  });
  // A choice in the context menu counts for one download.
  std::erase(contextMenuTargets_, address);
  Download* const entry = running.get();
  // Named after its address until the suggested name is known.
  entry->fileName = safeFileName(address.substr(0, address.find_first_of("?#")));

  running->failedSignal =
      connectSignal(download, "failed", [this, entry](WebKitDownload*, GError*) {
        entry->failed = true;
        if (entry->path) {
          // Whatever of the file was written is not kept.
          g_remove(entry->path->c_str());
        }
        if (entry->refused) return;
        if (const auto delegate = delegate_.lock()) delegate->downloadFailed(entry->fileName);
      });
  running->finished = connectSignal(download, "finished", [this, entry](WebKitDownload* done) {
    if (!entry->failed && entry->path) {
      if (const auto delegate = delegate_.lock()) {
        delegate->downloadFinished(entry->fileName, *entry->path);
      }
    }
    forget(done);
  });

  if (!allowed || !limit_.admit(HandOffLimit::Clock::now())) {
    running->refused = true;
    running_.emplace(download, std::move(running));
    webkit_download_cancel(download);
    return;
  }

  running->decideDestination =
      connectSignal(download, "decide-destination",
                    [entry](WebKitDownload* decided, gchar* suggested) -> gboolean {
                      const std::string name = safeFileName(suggested != nullptr ? suggested : "");
                      entry->path = claimFreePath(downloadFolder(), name);
                      if (!entry->path) {
                        entry->fileName = name;
                        webkit_download_cancel(decided);
                        return TRUE;
                      }
                      const GCharPtr base(g_path_get_basename(entry->path->c_str()));
                      entry->fileName = base.get();
                      const GCharPtr uri(g_filename_to_uri(entry->path->c_str(), nullptr, nullptr));
                      // The claimed file is this download's own (empty) file; no other is ever
                      // replaced.
                      webkit_download_set_allow_overwrite(decided, TRUE);
                      webkit_download_set_destination(decided, uri.get());
                      return TRUE;
                    });
  running_.emplace(download, std::move(running));
}

void PageDownloads::forget(WebKitDownload* download) {
  // Not from within the download's own signal: its connections go with the entry.
  const auto it = running_.find(download);
  if (it == running_.end()) return;
  auto finished = std::make_shared<std::unique_ptr<Download>>(std::move(it->second));
  running_.erase(it);
  postToMainLoop([finished] { finished->reset(); });
}

}  // namespace ruvu::desktop
