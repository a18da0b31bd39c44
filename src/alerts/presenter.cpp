#include "alerts/presenter.h"

#include <string_view>

#include "alerts/delivery_watch.h"
#include "alerts/notification_controls.h"
#include "ground/continuations.h"
#include "ground/texts.h"

namespace ruvu {
namespace {

constexpr std::string_view kTestPrefix = "ruvu-test-";
constexpr const char* kDownloadPrefix = "ruvu-download-";

const std::string* textValue(const platform::UserInfo& userInfo, const char* key) {
  const auto it = userInfo.find(key);
  return it == userInfo.end() ? nullptr : std::get_if<std::string>(&it->second);
}

}  // namespace

std::uint64_t Presenter::willPresentNotification(const std::string& identifier) {
  if (identifier.starts_with(kTestPrefix)) {
    onMain(platform_.runLoop, weak_from_this(), &Presenter::testAlertShown)();
  }
  return kPresentationOptions;
}

void Presenter::testAlertShown() {
  record_.showStatus(mediator_.bannersHeld() ? texts::kTestHeldByDoNotDisturb
                                             : texts::kTestReachedDesktop);
}

void Presenter::didReceiveNotificationResponse(const platform::UserInfo& userInfo) {
  onMain(platform_.runLoop, weak_from_this(), &Presenter::clicked)(userInfo);
}

void Presenter::clicked(const platform::UserInfo& userInfo) {
  // A finished download's banner opens the saved file.
  if (const auto* file = textValue(userInfo, "file")) {
    platform_.workspace.openFile(*file);
    return;
  }
  if (textValue(userInfo, kShowWindowKey) != nullptr) {
    mediator_.showWindow();
    return;
  }
  const auto* origin = textValue(userInfo, "origin");
  if (origin == nullptr || *origin != record_.baseText()) return;
  const auto* path = textValue(userInfo, "path");
  if (path == nullptr) return;
  mediator_.openConversation(*path);
}

void Presenter::downloadFinished(const std::string& fileName, const std::string& path) {
  platform_.notifications.add(
      {.identifier = kDownloadPrefix + std::to_string(++downloadsReported_),
       .content = {.title = texts::fill(texts::kDownloaded, {{"file", fileName}}),
                   .body = texts::kDownloadedBody,
                   .userInfo = {{"file", path}}}},
      nullptr);
}

void Presenter::downloadFailed(const std::string& fileName) {
  platform_.notifications.add(
      {.identifier = kDownloadPrefix + std::to_string(++downloadsReported_),
       .content = {.title = texts::fill(texts::kDownloadFailed, {{"file", fileName}})}},
      nullptr);
}

}  // namespace ruvu
