/*
 * Handles the presentation and the clicks of notifications for RuvuApp. Both methods post their
 * work to the run loop with a weak pointer, so a task that runs after the app is gone does
 * nothing.
 */
#include "alerts/notification_controls.h"
#include "shell/ruvu_app.h"
#include "ground/texts.h"

namespace ruvu {
namespace {

constexpr std::string_view kTestPrefix = "ruvu-test-";

// Null both when the key is absent and when its value is not a string, so callers need one test
// only.
const std::string* textValue(const platform::UserInfo& userInfo, const char* key) {
  const auto it = userInfo.find(key);
  return it == userInfo.end() ? nullptr : std::get_if<std::string>(&it->second);
}

}  // namespace

std::uint64_t RuvuApp::willPresentNotification(const std::string& identifier) {
  if (identifier.starts_with(kTestPrefix)) {
    platform_.runLoop.post([weak = weak_from_this()] {
      const auto self = weak.lock();
      if (self && self->statusLabel) {
        self->statusLabel->setText(texts::kTestReachedDesktop);
      }
    });
  }
  return kPresentationOptions;
}

void RuvuApp::didReceiveNotificationResponse(const platform::UserInfo& userInfo) {
  // `userInfo` is captured by copy, because the caller's reference may no longer be valid when the
  // task runs.
  platform_.runLoop.post([weak = weak_from_this(), userInfo] {
    const auto self = weak.lock();
    if (!self) return;
    // A finished download's banner opens the saved file.
    if (const auto* file = textValue(userInfo, "file")) {
      self->platform_.workspace.openFile(*file);
      return;
    }
    const auto* origin = textValue(userInfo, "origin");
    // A notification made for another service address is ignored, since its path belongs to that
    // address.
    if (origin == nullptr || *origin != self->baseText()) return;
    const auto* path = textValue(userInfo, "path");
    if (path == nullptr) return;
    self->showWindow();
    self->open(*path);
  });
}

}  // namespace ruvu
