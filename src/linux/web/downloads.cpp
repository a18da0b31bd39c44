#include "linux/web/downloads.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

#include "linux/glib/callbacks.h"
#include "linux/services/own_file.h"
#include "linux/web/download_bounds.h"
#include "linux/web/download_names.h"

namespace ruvu::desktop {

namespace {

// How many allowed navigations are remembered for the downloads that follow them.
constexpr std::size_t kRememberedNavigations = 16;
// How many numbered names are tried before a download gives up.
constexpr int kMostNumberedNames = 1000;
// The largest ledger read at start.
constexpr std::size_t kLargestLedger = 256 * 1024;
// How much of a file is read to tell its type.
constexpr std::size_t kSniffedBytes = 4096;
// The engine writes a download here and renames it over the file at its end.
constexpr std::string_view kPartialSuffix = ".wkdownload";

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

// The free bytes of the disk that holds `path`, absent when they cannot be read.
std::optional<std::uint64_t> freeBytesAt(const std::string& path) {
  struct statvfs disk {};
  if (::statvfs(path.c_str(), &disk) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
}

// Removes `path` when it is a regular file of this user's, and when `onlyEmpty`, an empty
// one; never follows a symbolic link.
void removeOwnFile(const std::string& path, bool onlyEmpty) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_uid != ::geteuid() || (onlyEmpty && status.st_size != 0)) {
    return;
  }
  g_remove(path.c_str());
}

}  // namespace

std::vector<std::string> downloadContentTypes(const std::string& path) {
  std::vector<std::string> types;
  const GCharPtr base(g_path_get_basename(path.c_str()));
  const GCharPtr byName(g_content_type_guess(base.get(), nullptr, 0, nullptr));
  const GCharPtr nameMime(byName ? g_content_type_get_mime_type(byName.get()) : nullptr);
  types.emplace_back(nameMime ? nameMime.get() : "application/octet-stream");

  std::string head(kSniffedBytes, '\0');
  const int fd = g_open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0);
  ssize_t count = -1;
  if (fd >= 0) {
    do {
      count = ::read(fd, head.data(), head.size());
    } while (count < 0 && errno == EINTR);
    close(fd);
  }
  if (count < 0) {
    types.emplace_back("application/octet-stream");
    return types;
  }
  const GCharPtr byContent(g_content_type_guess(
      nullptr, reinterpret_cast<const guchar*>(head.data()), static_cast<gsize>(count), nullptr));
  const GCharPtr contentMime(byContent ? g_content_type_get_mime_type(byContent.get()) : nullptr);
  types.emplace_back(contentMime ? contentMime.get() : "application/octet-stream");
  return types;
}

// One download under way, from its start to its end.
struct PageDownloads::Download {
  GObjectPtr<WebKitDownload> download;
  std::uint64_t id = 0;
  std::string fileName;                        // as saved, once a name is claimed
  std::optional<std::string> path;             // the claimed file
  std::optional<std::uint64_t> expected;       // the announced length
  BodyEncoding encoding = BodyEncoding::None;  // how the body was encoded for the transfer
  std::uint64_t reported = 0;                  // bytes at the last progress report
  std::uint64_t spaceChecked = 0;              // bytes at the last look at the free space
  bool refused = false;                        // never allowed: nothing is said of it
  bool ended = false;                          // its end is reported; nothing more is said
  SignalConnection decideDestination;
  SignalConnection receivedData;
  SignalConnection failedSignal;
  SignalConnection finished;
};

PageDownloads::PageDownloads(WebKitWebContext* context, WebKitWebView* view,
                             std::weak_ptr<platform::WebViewDelegate> delegate,
                             std::string ledgerPath)
    : view_(view),
      delegate_(std::move(delegate)),
      ledgerPath_(std::move(ledgerPath)),
      started_(connectSignal(
          context, "download-started",
          [this](WebKitWebContext*, WebKitDownload* download) { started(download); })) {
  sweepLeftovers();
}

PageDownloads::~PageDownloads() {
  // Quitting: every download under way ends here, and none of its files stays. The
  // ledger keeps their names, so that a partial file the engine writes after this is
  // removed at the next start.
  for (auto& [key, running] : running_) {
    running->failedSignal.disconnect();
    running->finished.disconnect();
    running->receivedData.disconnect();
    webkit_download_cancel(running->download.get());
    removeFiles(*running);
  }
}

void PageDownloads::unlist(const std::string& path) {
  std::erase(underWay_, path);
  writeLedger();
}

void PageDownloads::sweepLeftovers() const {
  const OwnFileText ledger = readOwnFile(ledgerPath_, kLargestLedger);
  if (ledger.state != OwnFileText::State::Read) return;
  std::string_view rest = ledger.text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string path(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (!g_path_is_absolute(path.c_str())) continue;
    // The engine's partial file goes; the claimed name only while nothing was saved in it.
    removeOwnFile(path + std::string(kPartialSuffix), false);
    removeOwnFile(path, true);
  }
  g_remove(ledgerPath_.c_str());
}

void PageDownloads::writeLedger() const {
  if (underWay_.empty()) {
    g_remove(ledgerPath_.c_str());
    return;
  }
  std::string text;
  for (const auto& path : underWay_) text += path + "\n";
  const GCharPtr folder(g_path_get_dirname(ledgerPath_.c_str()));
  if (g_mkdir_with_parents(folder.get(), 0700) != 0) return;
  g_file_set_contents_full(ledgerPath_.c_str(), text.data(), static_cast<gssize>(text.size()),
                           G_FILE_SET_CONTENTS_CONSISTENT, 0600, nullptr);
}

void PageDownloads::noteNavigation(const platform::NavigationAction& action) {
  navigations_.push_back(action);
  while (navigations_.size() > kRememberedNavigations) navigations_.pop_front();
}

void PageDownloads::noteContextMenuChoice(std::string url) {
  contextMenuChoices_.push_back(std::move(url));
}

bool PageDownloads::userAskedFor(const std::string& url) const {
  if (std::find(contextMenuChoices_.begin(), contextMenuChoices_.end(), url) !=
      contextMenuChoices_.end()) {
    return true;
  }
  const auto latest = std::find_if(navigations_.rbegin(), navigations_.rend(),
                                   [&](const auto& action) { return action.url == url; });
  return latest != navigations_.rend() && latest->userGesture;
}

void PageDownloads::started(WebKitDownload* download) {
  auto running = std::make_unique<Download>();
  running->download = GObjectPtr<WebKitDownload>::retain(download);
  running->id = ++lastId_;
  const std::string address = requestAddress(download);

  const bool fromThisView = webkit_download_get_web_view(download) == view_;
  const bool allowed = guardedOr(false, [&] {
    const auto delegate = delegate_.lock();
    if (!delegate || !fromThisView) return false;
    platform::NavigationAction action{.url = address, .userGesture = userAskedFor(address)};
    return delegate->mayDownload(action);
  });
  // A choice in the context menu counts for one download.
  if (const auto chosen =
          std::find(contextMenuChoices_.begin(), contextMenuChoices_.end(), address);
      chosen != contextMenuChoices_.end()) {
    contextMenuChoices_.erase(chosen);
  }
  Download* const entry = running.get();
  // Named after its address until the suggested name is known.
  entry->fileName = safeFileName(address.substr(0, address.find_first_of("?#")));

  running->failedSignal = connectSignal(
      download, "failed", [this, entry](WebKitDownload*, GError*) { failed(*entry); });
  running->finished = connectSignal(download, "finished", [this, entry](WebKitDownload* done) {
    finished(*entry);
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
                    [this, entry](WebKitDownload* decided, gchar* suggested) -> gboolean {
                      const std::string name = safeFileName(suggested != nullptr ? suggested : "");
                      entry->path = claimFreePath(downloadFolder(), name);
                      if (!entry->path) {
                        entry->fileName = name;
                        stop(*entry);
                        return TRUE;
                      }
                      const GCharPtr base(g_path_get_basename(entry->path->c_str()));
                      entry->fileName = base.get();
                      underWay_.push_back(*entry->path);
                      writeLedger();
                      const GCharPtr uri(g_filename_to_uri(entry->path->c_str(), nullptr, nullptr));
                      // The claimed file is this download's own (empty) file; no other is ever
                      // replaced.
                      webkit_download_set_allow_overwrite(decided, TRUE);
                      webkit_download_set_destination(decided, uri.get());
                      destinationDecided(*entry, decided);
                      return TRUE;
                    });
  running->receivedData = connectSignal(
      download, "received-data", [this, entry](WebKitDownload*, guint64) { dataReceived(*entry); });
  running_.emplace(download, std::move(running));
}

void PageDownloads::destinationDecided(Download& entry, WebKitDownload* download) {
  if (WebKitURIResponse* response = webkit_download_get_response(download)) {
    if (const guint64 length = webkit_uri_response_get_content_length(response); length > 0) {
      entry.expected = length;
    }
    if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
      // Every Content-Encoding header, joined by commas.
      const char* encoding = soup_message_headers_get_list(headers, "Content-Encoding");
      entry.encoding = bodyEncoding(encoding != nullptr ? encoding : "");
    }
  }
  const auto limit = guardedOr(kFreeSpaceReserve, [&] {
    const auto delegate = delegate_.lock();
    return delegate ? delegate->downloadSizeLimit() : kFreeSpaceReserve;
  });
  if (downloadCourse(0, entry.expected, limit, freeBytesAt(downloadFolder())) !=
      DownloadCourse::GoOn) {
    stop(entry);
    return;
  }
  reportProgress(entry, 0);
}

void PageDownloads::dataReceived(Download& entry) {
  if (entry.ended) return;
  const std::uint64_t received = webkit_download_get_received_data_length(entry.download.get());
  std::optional<std::uint64_t> freeBytes;
  if (received - entry.spaceChecked >= kSpaceCheckStep) {
    entry.spaceChecked = received;
    if (entry.path) {
      const GCharPtr folder(g_path_get_dirname(entry.path->c_str()));
      freeBytes = freeBytesAt(folder.get());
    }
  }
  const auto limit = guardedOr(kFreeSpaceReserve, [&] {
    const auto delegate = delegate_.lock();
    return delegate ? delegate->downloadSizeLimit() : kFreeSpaceReserve;
  });
  if (downloadCourse(received, entry.expected, limit, freeBytes) != DownloadCourse::GoOn) {
    stop(entry);
    return;
  }
  if (progressDue(entry.reported, received, progressTotal(entry.expected, entry.encoding))) {
    reportProgress(entry, received);
  }
}

void PageDownloads::reportProgress(Download& entry, std::uint64_t received) {
  entry.reported = received;
  const platform::DownloadProgress progress{
      .id = entry.id,
      .fileName = entry.fileName,
      .received = received,
      .expected = progressTotal(entry.expected, entry.encoding)};
  guarded([&] {
    if (const auto delegate = delegate_.lock()) delegate->downloadProgress(progress);
  });
}

void PageDownloads::stop(Download& entry) {
  // The engine answers with "failed", which reports it and removes its files.
  webkit_download_cancel(entry.download.get());
}

void PageDownloads::removeFiles(Download& entry) {
  if (!entry.path) return;
  // Whatever of the file was written is not kept: neither the claimed name nor the
  // engine's partial file beside it.
  g_remove(entry.path->c_str());
  g_remove((*entry.path + std::string(kPartialSuffix)).c_str());
}

void PageDownloads::failed(Download& entry) {
  removeFiles(entry);
  if (entry.path) unlist(*entry.path);
  if (entry.refused || entry.ended) return;
  entry.ended = true;
  guarded([&] {
    if (const auto delegate = delegate_.lock()) delegate->downloadFailed(entry.id, entry.fileName);
  });
}

void PageDownloads::finished(Download& entry) {
  if (entry.refused || entry.ended || !entry.path) return;
  entry.ended = true;
  const std::uint64_t received = webkit_download_get_received_data_length(entry.download.get());
  if (!arrivedWhole(received, entry.expected, entry.encoding)) {
    // Cut short: the connection closed before the announced length arrived.
    removeFiles(entry);
    unlist(*entry.path);
    guarded([&] {
      if (const auto delegate = delegate_.lock())
        delegate->downloadFailed(entry.id, entry.fileName);
    });
    return;
  }
  unlist(*entry.path);
  const auto types = downloadContentTypes(*entry.path);
  guarded([&] {
    if (const auto delegate = delegate_.lock()) {
      delegate->downloadFinished(entry.id, entry.fileName, *entry.path, types);
    }
  });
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
