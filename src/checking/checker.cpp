#include "checking/checker.h"

#include <chrono>
#include <utility>

#include "alerts/delivery_watch.h"
#include "alerts/notification_controls.h"
#include "checking/feed.h"
#include "ground/continuations.h"
#include "ground/settings.h"
#include "ground/texts.h"
#include "window/desk_window.h"
#include "window/page_connections.h"

namespace ruvu {
namespace {

// A check whose fetch has not answered in this time is given up, like a request to the
// desk that times out, so a hung connection never stops the checks for good.
constexpr std::chrono::seconds kCheckTimeLimit{60};

// Put before a check's own script while the page holds every connection to the desk: the
// page's requests (event streams, long polls, fetches) are stopped as the browser's Stop
// does, in the same turn of the page's script as the check's request, which so takes the
// first connection freed; the page may make them again afterwards.
constexpr const char* kStopPageRequests = "window.stop();\n";

}  // namespace

void Checker::poll() {
  if (record_.pollInFlight || !record_.web) return;
  if (!record_.base || !record_.hasDeskPage()) return;

  std::string script = feedScript(*record_.base, record_.cursor, kCheckTimeLimit);
  if (heldOn_ && *heldOn_ == record_.baseText()) {
    if (holdsEveryConnection(record_.web->requestsUnderWay(), *record_.base)) {
      script = kStopPageRequests + script;
    } else if (record_.statusLabel && record_.statusLabel->text() == texts::kPageHoldsConnections) {
      record_.showStatus(texts::kConnected);  // it lets go of them now
    }
  }

  record_.pollInFlight = true;
  health_.asked();
  const auto check = ++checksStarted_;
  unansweredWatch_ = platform_.runLoop.makeRepeatingTimer(
      kUnansweredBeforeAsking, weakly(weak_from_this(), &Checker::stillUnanswered, check));
  unansweredWatch_->schedule();
  record_.web->callAsyncJavaScript(
      script, kCheckTimeLimit, weakly(weak_from_this(), &Checker::answered, check, feedState()));
}

void Checker::pageHoldsConnections() {
  heldOn_ = record_.baseText();
  record_.pollInFlight = false;
  unansweredWatch_.reset();
  record_.showStatus(texts::kPageHoldsConnections);
}

void Checker::pageLoaded() {
  constexpr int kWhileSignedOut = 2;
  if (pageLoadCheckedAt_ != ticks_) pageLoadChecks_ = 0;
  if (pageLoadChecks_ > 0 && (record_.identity || pageLoadChecks_ >= kWhileSignedOut)) return;
  poll();
  if (!record_.pollInFlight) return;
  pageLoadCheckedAt_ = ticks_;
  ++pageLoadChecks_;
}

// The newest check is still out after kUnansweredBeforeAsking: a page whose script never
// returns to the engine leaves every check unanswered, so the web process is asked at once
// rather than after the check's own time limit. Asked once per check.
void Checker::stillUnanswered(std::uint64_t check) {
  if (check != checksStarted_) return;
  if (unansweredWatch_) unansweredWatch_->invalidate();
  if (record_.pollInFlight) mediator_.pageMayBeHung();
}

void Checker::answered(std::uint64_t check, const FeedState& asked,
                       const platform::ScriptResult& result) {
  // Only the answer to the newest check ends the wait: an older check's answer that
  // arrives while a newer one is out leaves the newer one out.
  if (check == checksStarted_) {
    record_.pollInFlight = false;
    unansweredWatch_.reset();
  }
  handlePollResult(result, asked);
}

FeedState Checker::feedState() const {
  return {.identity = record_.identity, .cursor = record_.cursor, .desk = record_.baseText()};
}

void Checker::handlePollResult(const platform::ScriptResult& result, const FeedState& asked) {
  // Another answer has moved the checks on since this one asked (two checks were out):
  // its events are already notified, or older than the position now held.
  if (asked != feedState()) return;
  const auto* value = std::get_if<platform::ScriptValue>(&result);
  if (value == nullptr || !value->text) {
    checkFailed();
    return;
  }

  const auto answer = readPollAnswer(*value->text);
  if (std::holds_alternative<SignedOut>(answer)) {
    health_.answered();
    record_.identity.reset();
    record_.cursor.reset();
    record_.showStatus(texts::kSignInToReceive);
    return;
  }
  const auto* feed = std::get_if<FeedAnswer>(&answer);
  if (feed == nullptr) {
    checkFailed();
    return;
  }
  // A usable answer: the desk is there again, whatever the header said of it.
  health_.answered();
  if (record_.statusLabel && record_.statusLabel->text() == texts::kUnavailable) {
    record_.showStatus(texts::kConnected);
  }

  if (!record_.identity || *record_.identity != feed->identity || !record_.cursor) {
    record_.identity = feed->identity;
    record_.cursor = feed->latest;
    record_.showStatus(texts::kConnected);
    return;
  }
  if (!feed->events) return;

  record_.cursor = feed->latest;
  if (notificationsActive(record_.notificationsOn, record_.authorization)) {
    notifyEvents(*feed->events);
  } else if (record_.notificationsOn && !feed->events->empty()) {
    notifyOnceAllowed(*feed->events);
  }
}

void Checker::checkFailed() {
  if (health_.failed()) record_.showStatus(texts::kUnavailable);
}

// The desktop may have allowed notifications since its state was last read (a setting
// switched back on without the window being focused): it is read again before the events
// are passed over.
void Checker::notifyOnceAllowed(std::vector<nlohmann::json> events) {
  platform_.notifications.getNotificationSettings(onMain(platform_.runLoop, weak_from_this(),
                                                         &Checker::settingsReadForEvents,
                                                         feedState(), std::move(events)));
}

void Checker::settingsReadForEvents(const FeedState& asked,
                                    const std::vector<nlohmann::json>& events,
                                    const platform::NotificationSettings& settings) {
  mediator_.notificationSettingsRead(settings);
  if (asked.identity != record_.identity || asked.desk != record_.baseText()) return;
  if (notificationsActive(record_.notificationsOn, record_.authorization)) notifyEvents(events);
}

// What became of the notifications posted for one answer, as the center reports them.
struct Checker::PostedBatch {
  std::size_t outstanding = 1;  // one for the posting itself, released when it is done
  std::int64_t accepted = 0;
  bool refused = false;
};

void Checker::notifyEvents(const std::vector<nlohmann::json>& events) {
  const auto batch = std::make_shared<PostedBatch>();
  AnswerSounds sounds;
  for (const auto& event : events) post(event, batch, sounds);
  settle(*batch, PostOutcome::AllPosted);
}

void Checker::notify(const nlohmann::json& event) {
  notifyEvents({event});
}

// Each event sounds with its kind's choice, the first of its kind in the answer only.
void Checker::post(const nlohmann::json& event, const std::shared_ptr<PostedBatch>& batch,
                   AnswerSounds& sounds) {
  const auto id = eventId(event);
  const auto desk = record_.baseText();
  // The opt-in matters to new chats alone, so only they read it from the settings.
  const bool newChat = isNewChat(event);
  auto request =
      eventNotification(event, record_.identity.value_or(""), desk,
                        newChat && platform_.settings.boolForKey(kKeepNewChatsOnScreenKey));
  if (!id || !request) return;
  // The same event id under the same identity on the same desk is the same event.
  if (!notifiedEvents_.remember(desk + " " + record_.identity.value_or(""), *id)) return;
  const EventKind kind = eventKind(event);
  request->content.sound = sounds.take(kind, chosenSound(platform_.settings, kind));
  if (newChat) askForAttention();
  ++batch->outstanding;
  platform_.notifications.add(*request,
                              onMain(platform_.runLoop, weak_from_this(), &Checker::posted, batch));
}

void Checker::posted(const std::shared_ptr<PostedBatch>& batch,
                     const std::optional<platform::NotificationError>& error) {
  settle(*batch, error ? PostOutcome::Refused : PostOutcome::Accepted);
}

// One post of the batch is done, or the posting of them all. Once everything is, the count
// grows by the notifications the desktop accepted and goes to the tray and the launcher
// once; a refusal has the desktop's state read again, since it may block the program now.
void Checker::settle(PostedBatch& batch, PostOutcome outcome) {
  if (outcome == PostOutcome::Accepted) ++batch.accepted;
  if (outcome == PostOutcome::Refused) batch.refused = true;
  if (--batch.outstanding > 0) return;
  if (batch.accepted > 0) {
    record_.notified += batch.accepted;
    showNotifiedCount();
  }
  if (batch.refused) mediator_.notificationRefused();
}

// The count goes to the tray and the launcher once per answer, however many it posted.
void Checker::showNotifiedCount() {
  mediator_.countChanged();
  platform_.application.setBadgeCount(record_.notified);
  if (record_.window) record_.window->setTitle(windowTitle(record_.notified));
}

// A new chat while the window is shown behind another: the window asks the desktop for the
// agent's attention until it becomes active. A hidden window has nothing to show, and the
// active one is already in front of the agent.
void Checker::askForAttention() {
  const auto& window = record_.window;
  if (!window || !window->isVisible() || window->isActive()) return;
  window->setUrgent(true);
  askedForAttention_ = true;
}

void Checker::countSeen() {
  record_.notified = 0;
  mediator_.countChanged();
  platform_.application.setBadgeCount(std::nullopt);
  if (record_.window) record_.window->setTitle(windowTitle(0));
  if (std::exchange(askedForAttention_, false) && record_.window) record_.window->setUrgent(false);
}

void Checker::becameActive() {
  if (!record_.window || !record_.window->isVisible()) return;
  if (record_.notified == 0 && !askedForAttention_) return;
  countSeen();
}

}  // namespace ruvu
