/*
 * Presents notifications, acts on clicks and posts the banners of downloads. A click is sorted by
 * the keys in its user info: a file first, then the request to show the window, then a
 * conversation path whose origin must match the current address. A download uses one identifier
 * from its first progress to its end, and `arriving_` holds the identifiers still in progress,
 * which willPresentNotification() consults to leave out the sound.
 */
#include "alerts/presenter.h"

#include <string_view>

#include "alerts/delivery_watch.h"
#include "alerts/notification_controls.h"
#include "ground/continuations.h"
#include "ground/download_rules.h"
#include "ground/texts.h"

namespace ruvu {
namespace {

constexpr std::string_view kTestPrefix = "ruvu-test-";
constexpr const char* kDownloadPrefix = "ruvu-download-";
// A saved download's banner opens its file only when this key says so; any other file is
// shown in its folder.
constexpr const char* kFileKey = "file";
constexpr const char* kOpensKey = "opensInViewer";

std::string downloadIdentifier(std::uint64_t id) {
  // Download 7 gives "ruvu-download-7", the same for its progress, its success and its failure.
  return kDownloadPrefix + std::to_string(id);
}

const std::string* textValue(const platform::UserInfo& userInfo, const char* key) {
  const auto it = userInfo.find(key);
  // Null for a missing key and for a value of another type alike.
  return it == userInfo.end() ? nullptr : std::get_if<std::string>(&it->second);
}

}  // namespace

std::uint64_t Presenter::willPresentNotification(const std::string& identifier) {
  if (identifier.starts_with(kTestPrefix)) {
    // onMain only wraps the method; the final parentheses call the wrapper, and without them
    // nothing would happen.
    onMain(platform_.runLoop, weak_from_this(), &Presenter::testAlertShown)();
  }
  // A download's progress is shown without a sound each time it moves on; its end sounds.
  if (arriving_.contains(identifier)) return kPresentationOptions & ~platform::options::kSound;
  return kPresentationOptions;
}

void Presenter::testAlertShown() {
  // Do Not Disturb is asked about when the alert is shown, so the status tells a banner held back
  // from one that appeared.
  record_.showStatus(mediator_.bannersHeld() ? texts::kTestHeldByDoNotDisturb
                                             : texts::kTestReachedDesktop);
}

void Presenter::didReceiveNotificationResponse(const platform::UserInfo& userInfo) {
  onMain(platform_.runLoop, weak_from_this(), &Presenter::clicked)(userInfo);
}

void Presenter::clicked(const platform::UserInfo& userInfo) {
  // A saved download's banner opens the file where its type is only viewed, and otherwise
  // shows it in its folder.
  if (const auto* file = textValue(userInfo, kFileKey)) {
    // Only the presence of the key counts, not its value; downloadFinished() adds it for viewable
    // types alone.
    if (textValue(userInfo, kOpensKey) != nullptr) {
      platform_.workspace.openFile(*file);
    } else {
      platform_.workspace.revealFile(*file);
    }
    return;
  }
  // This has to come before the origin test, as the not-receiving notice carries no origin and
  // would be dropped there.
  if (textValue(userInfo, kShowWindowKey) != nullptr) {
    mediator_.showWindow();
    return;
  }
  const auto* origin = textValue(userInfo, "origin");
  // A path is meaningful only on the address it came from, so a notification left from another
  // service address does nothing.
  if (origin == nullptr || *origin != record_.baseText()) return;
  const auto* path = textValue(userInfo, "path");
  if (path == nullptr) return;
  mediator_.openConversation(*path);
}

void Presenter::downloadProgress(const platform::DownloadProgress& download) {
  const std::string received = byteSizeText(download.received);
  // The expected size may be unknown; the text then gives only what has been received so far.
  const std::string body =
      download.expected
          ? texts::fill(texts::kDownloadProgressOf,
                        {{"received", received}, {"expected", byteSizeText(*download.expected)}})
          : texts::fill(texts::kDownloadProgressSoFar, {{"received", received}});
  const std::string identifier = downloadIdentifier(download.id);
  // Inserted before the notification is added, so that its identifier is already known when
  // willPresentNotification() is asked about it. Later progress inserts it again, which has no
  // effect.
  arriving_.insert(identifier);
  platform_.notifications.add(
      {.identifier = identifier,
       .content = {.title = downloadTitle(texts::kDownloading, download.fileName), .body = body}},
      nullptr);
}

void Presenter::downloadFinished(std::uint64_t id, const std::string& fileName,
                                 const std::string& path,
                                 const std::vector<std::string>& contentTypes) {
  const std::string identifier = downloadIdentifier(id);
  // Removed before the final banner is added; otherwise that banner would still count as progress
  // and be presented without its sound.
  arriving_.erase(identifier);
  platform::NotificationContent content{.userInfo = {{kFileKey, path}}};
  // The text and the click must agree: for a viewable type the extra key makes clicked() open the
  // file, and for others its absence makes it show the folder, as the title says.
  if (opensInViewer(contentTypes)) {
    content.title = downloadTitle(texts::kDownloaded, fileName);
    content.body = texts::kDownloadedBody;
    content.userInfo.emplace(kOpensKey, std::string("1"));
  } else {
    content.title = downloadTitle(texts::kDownloadedShownInFolder, fileName);
    content.body = texts::kDownloadShownInFolderBody;
  }
  platform_.notifications.add({.identifier = identifier, .content = std::move(content)}, nullptr);
}

void Presenter::downloadFailed(std::uint64_t id, const std::string& fileName) {
  const std::string identifier = downloadIdentifier(id);
  // As with success, this comes before the add so that the failure is heard, and it keeps ended
  // downloads from piling up in the set.
  arriving_.erase(identifier);
  // No user info is given, so a click finds neither file nor origin and does nothing.
  platform_.notifications.add(
      {.identifier = identifier,
       .content = {.title = downloadTitle(texts::kDownloadFailed, fileName)}},
      nullptr);
}

}  // namespace ruvu
