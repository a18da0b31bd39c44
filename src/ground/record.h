#pragma once

#include <boost/url/url.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/application.h"
#include "platform/notification_center.h"
#include "platform/services.h"
#include "platform/web_view.h"
#include "platform/window.h"

namespace ruvu {

// The controller's record: everything the program knows while it runs, shared by the
// rooms that act on it. Object fields are null until start-up creates them. The rooms
// keep their own bookkeeping (how the checks go, when to reload the page) to themselves.
struct RuvuRecord {
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<platform::WebView> web;
  std::shared_ptr<platform::StatusItem> statusItem;
  std::shared_ptr<platform::TextField> statusLabel;
  std::shared_ptr<platform::MenuItem> notificationMenu;
  std::shared_ptr<platform::MenuItem> notificationAppMenu;
  std::shared_ptr<platform::Button> notificationButton;
  std::shared_ptr<platform::TextField> alertLabel;
  platform::AuthorizationStatus authorization = platform::AuthorizationStatus::NotDetermined;
  bool soundAllowed = false;
  std::unique_ptr<platform::Timer> timer;
  bool pollInFlight = false;
  std::optional<std::string> identity;
  std::optional<std::int64_t> cursor;
  std::optional<boost::urls::url> base;
  std::shared_ptr<platform::Activity> activity;
  std::int64_t notified = 0;
  bool notificationsOn = false;

  // The desk's address as text, empty while there is none.
  std::string baseText() const { return base ? std::string(base->buffer()) : std::string(); }

  // Whether the web view shows a page of the desk (committed, on the desk's origin).
  bool hasDeskPage() const;

  // The header's connection state says `text` (once the header exists).
  void showStatus(const std::string& text) const {
    if (statusLabel) statusLabel->setText(text);
  }
};

}  // namespace ruvu
