#include "alerts/notification_controls.h"
#include "checking/feed.h"
#include "shell/address_rules.h"
#include "shell/ruvu_app.h"

#include <chrono>

namespace ruvu {
namespace {

// A check whose fetch has not answered in this time is given up, like a request to the
// desk that times out, so a hung connection never stops the checks for good.
constexpr std::chrono::seconds kCheckTimeLimit{60};

}  // namespace

void RuvuApp::poll() {
  if (pollInFlight || !web) return;
  const auto page = web->url();
  if (!page || !base || !isSameOriginText(*page, *base)) return;

  pollInFlight = true;
  web->callAsyncJavaScript(feedScript(cursor), kCheckTimeLimit,
                           [weak = weak_from_this()](const platform::ScriptResult& result) {
                             if (const auto self = weak.lock()) self->handlePollResult(result);
                           });
}

void RuvuApp::handlePollResult(const platform::ScriptResult& result) {
  pollInFlight = false;
  const auto* value = std::get_if<platform::ScriptValue>(&result);
  if (value == nullptr || !value->text) return;

  const auto answer = readPollAnswer(*value->text);
  if (std::holds_alternative<SignedOut>(answer)) {
    identity.reset();
    cursor.reset();
    if (statusLabel) statusLabel->setText("Sign in to receive chats and tickets");
    return;
  }
  const auto* feed = std::get_if<FeedAnswer>(&answer);
  if (feed == nullptr) return;

  if (!identity || *identity != feed->identity || !cursor) {
    identity = feed->identity;
    cursor = feed->latest;
    if (statusLabel) statusLabel->setText("Connected · chats and tickets");
    return;
  }
  if (!feed->events) return;

  cursor = feed->latest;
  if (!notificationsActive(notificationsOn, authorization)) return;
  for (const auto& event : *feed->events) notify(event);
}

void RuvuApp::notify(const nlohmann::json& event) {
  const auto request = eventNotification(event, identity.value_or(""), baseText());
  if (!request) return;
  platform_.notifications.add(*request, nullptr);

  ++notified;
  const auto count = std::to_string(notified);
  if (statusItem && statusItem->hasButton()) statusItem->setButtonTitle(" " + count);
  platform_.application.setBadgeLabel(count);
}

}  // namespace ruvu
