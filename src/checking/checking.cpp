#include "alerts/notification_controls.h"
#include "checking/feed.h"
#include "ground/address_rules.h"
#include "shell/ruvu_app.h"
#include "ground/texts.h"

#include <chrono>

namespace ruvu {
namespace {

// A check whose fetch has not answered in this time is given up, like a request to the
// desk that times out, so a hung connection never stops the checks for good.
constexpr std::chrono::seconds kCheckTimeLimit{60};

}  // namespace

void RuvuApp::poll() {
  if (pollInFlight || !web) return;
  if (!hasDeskPage()) return;

  pollInFlight = true;
  health_.asked();
  const auto check = ++checksStarted_;
  web->callAsyncJavaScript(
      feedScript(cursor, kCheckTimeLimit), kCheckTimeLimit,
      [weak = weak_from_this(), asked = feedState(), check](const platform::ScriptResult& result) {
        const auto self = weak.lock();
        if (!self) return;
        // Only the answer to the newest check ends the wait: an older check's answer that
        // arrives while a newer one is out leaves the newer one out.
        if (check == self->checksStarted_) self->pollInFlight = false;
        self->handlePollResult(result, asked);
      });
}

FeedState RuvuApp::feedState() const {
  return {.identity = identity, .cursor = cursor, .desk = baseText()};
}

void RuvuApp::handlePollResult(const platform::ScriptResult& result, const FeedState& asked) {
  // Another answer has moved the checks on since this one asked (two checks were out):
  // its events are already notified, or older than the position now held.
  if (asked != feedState()) return;
  const auto* value = std::get_if<platform::ScriptValue>(&result);
  if (value == nullptr || !value->text) {
    const auto* error = std::get_if<platform::ScriptError>(&result);
    checkFailed(error != nullptr && error->timedOut);
    return;
  }

  const auto answer = readPollAnswer(*value->text);
  if (std::holds_alternative<SignedOut>(answer)) {
    health_.answered();
    identity.reset();
    cursor.reset();
    if (statusLabel) statusLabel->setText(texts::kSignInToReceive);
    return;
  }
  const auto* feed = std::get_if<FeedAnswer>(&answer);
  if (feed == nullptr) {
    checkFailed(false);
    return;
  }
  // A usable answer: the desk is there again, whatever the header said of it.
  health_.answered();
  if (statusLabel && statusLabel->text() == texts::kUnavailable) {
    statusLabel->setText(texts::kConnected);
  }

  if (!identity || *identity != feed->identity || !cursor) {
    identity = feed->identity;
    cursor = feed->latest;
    if (statusLabel) statusLabel->setText(texts::kConnected);
    return;
  }
  if (!feed->events) return;

  cursor = feed->latest;
  if (notificationsActive(notificationsOn, authorization)) {
    notifyEvents(*feed->events);
  } else if (notificationsOn && !feed->events->empty()) {
    notifyOnceAllowed(*feed->events);
  }
}

// The desktop may have allowed notifications since its state was last read (a setting
// switched back on without the window being focused): it is read again before the events
// are passed over.
void RuvuApp::notifyOnceAllowed(std::vector<nlohmann::json> events) {
  platform_.notifications.getNotificationSettings(
      [weak = weak_from_this(), &runLoop = platform_.runLoop, asked = feedState(),
       events = std::move(events)](platform::NotificationSettings settings) {
        runLoop.post([weak, settings, asked, events] {
          const auto self = weak.lock();
          if (!self) return;
          self->applySettings(settings);
          if (asked.identity != self->identity || asked.desk != self->baseText()) return;
          if (notificationsActive(self->notificationsOn, self->authorization)) {
            self->notifyEvents(events);
          }
        });
      });
}

// What became of the notifications posted for one answer, as the center reports them.
struct RuvuApp::PostedBatch {
  std::size_t outstanding = 1;  // one for the posting itself, released when it is done
  std::int64_t accepted = 0;
  bool refused = false;
};

void RuvuApp::notifyEvents(const std::vector<nlohmann::json>& events) {
  const auto batch = std::make_shared<PostedBatch>();
  for (const auto& event : events) notify(event, batch);
  settle(*batch, PostOutcome::AllPosted);
}

void RuvuApp::notify(const nlohmann::json& event) {
  const auto batch = std::make_shared<PostedBatch>();
  notify(event, batch);
  settle(*batch, PostOutcome::AllPosted);
}

void RuvuApp::notify(const nlohmann::json& event, const std::shared_ptr<PostedBatch>& batch) {
  const auto id = eventId(event);
  const auto request = eventNotification(event, identity.value_or(""), baseText());
  if (!id || !request) return;
  // The same event id under the same identity on the same desk is the same event.
  if (!notifiedEvents_.remember(baseText() + " " + identity.value_or(""), *id)) return;
  ++batch->outstanding;
  platform_.notifications.add(
      *request, [weak = weak_from_this(), &runLoop = platform_.runLoop,
                 batch](const std::optional<platform::NotificationError>& error) {
        const auto outcome = error ? PostOutcome::Refused : PostOutcome::Accepted;
        runLoop.post([weak, batch, outcome] {
          if (const auto self = weak.lock()) self->settle(*batch, outcome);
        });
      });
}

// One post of the batch is done, or the posting of them all. Once everything is, the count
// grows by the notifications the desktop accepted and goes to the tray and the launcher
// once; a refusal has the desktop's state read again, since it may block the program now.
void RuvuApp::settle(PostedBatch& batch, PostOutcome outcome) {
  if (outcome == PostOutcome::Accepted) ++batch.accepted;
  if (outcome == PostOutcome::Refused) batch.refused = true;
  if (--batch.outstanding > 0) return;
  if (batch.accepted > 0) {
    notified += batch.accepted;
    showNotifiedCount();
  }
  if (batch.refused) updatePermission();
}

// The count goes to the tray and the launcher once per answer, however many it posted.
void RuvuApp::showNotifiedCount() {
  if (statusItem && statusItem->hasButton()) {
    // Appended, not `" " + ...`: GCC 12 at -O3 warns falsely (-Wrestrict) on that form.
    std::string title(1, ' ');
    title += std::to_string(notified);
    statusItem->setButtonTitle(title);
  }
  platform_.application.setBadgeCount(notified);
}

}  // namespace ruvu
