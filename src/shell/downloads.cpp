#include <string>

#include "ground/address_rules.h"
#include "shell/ruvu_app.h"
#include "ground/texts.h"

namespace ruvu {

namespace {

constexpr const char* kDownloadPrefix = "ruvu-download-";

}  // namespace

// A file may come only from the desk, and only when the user's own click or key asked
// for it: a page script cannot fill the download folder on its own.
bool RuvuApp::mayDownload(const platform::NavigationAction& action) {
  if (!action.userGesture || !action.url || !base) return false;
  return isSameOriginText(*action.url, *base);
}

void RuvuApp::downloadFinished(const std::string& fileName, const std::string& path) {
  platform_.notifications.add({.identifier = kDownloadPrefix + std::to_string(++downloadsReported_),
                               .content = {.title = texts::kDownloadedPrefix + fileName,
                                           .body = texts::kDownloadedBody,
                                           .userInfo = {{"file", path}}}},
                              nullptr);
}

void RuvuApp::downloadFailed(const std::string& fileName) {
  platform_.notifications.add({.identifier = kDownloadPrefix + std::to_string(++downloadsReported_),
                               .content = {.title = texts::kDownloadFailedPrefix + fileName}},
                              nullptr);
}

}  // namespace ruvu
