#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "alerts/event_sounds.h"
#include "checking/check_health.h"
#include "checking/exactly_once.h"
#include "ground/record.h"
#include "platform/platform.h"

namespace ruvu {

// Checking the desk's feed from inside the signed-in page: one check at a time, its answer
// read against where the checks stood when it was asked, every new event notified once,
// and the count of what the desktop accepted shown on the tray item and the launcher.
class Checker final : public std::enable_shared_from_this<Checker> {
 public:
  // What the checks need from the rest of the program.
  class Mediator {
   public:
    // The desktop's notification settings were read afresh.
    virtual void notificationSettingsRead(const platform::NotificationSettings& settings) = 0;
    // The desktop refused a notification: it may block the program now.
    virtual void notificationRefused() = 0;
    // A check has gone unanswered for kUnansweredBeforeAsking: the page may be hung.
    virtual void pageMayBeHung() = 0;
    // The count of unseen notifications changed (grew, or went back to none): the tray
    // item shows it.
    virtual void countChanged() = 0;

   protected:
    ~Mediator() = default;
  };

  // How long a check may go unanswered before the page is asked whether it still answers:
  // a hung page is noticed and replaced well within half a minute, while a slow desk's
  // answer is still waited for up to the check's own time limit.
  static constexpr std::chrono::seconds kUnansweredBeforeAsking{15};

  Checker(RuvuRecord& record, platform::Platform& platform, Mediator& mediator)
      : record_(record), platform_(platform), mediator_(mediator) {}

  // One tick of the check timer has passed.
  void tick() {
    health_.tick();
    ++ticks_;
  }
  // Asks the page for the feed, unless a check is out or no desk page is shown.
  void poll();
  // A page has finished loading: a check at once, so that the header and the sign-in state
  // follow the page without waiting for the timer, but at most one such check between two
  // ticks of the check timer, and a second one only while the program does not know itself
  // signed in (the page that signs in comes right after one that was not). The timer keeps
  // its own rhythm; a page that reloads itself over and over adds no more than one check
  // per tick to it, two while signed out.
  void pageLoaded();
  // `asked` is where the checks stood when this one started (feedState()).
  void handlePollResult(const platform::ScriptResult& result, const FeedState& asked);
  // Posts the notification for one event (once per event, identity and desk).
  void notify(const nlohmann::json& event);

  // The agent has the window in front of them: the count on the tray item and the launcher
  // goes back to none, and the window stops asking for attention.
  void countSeen();
  // The program became active: with the window shown, whatever was counted or asked
  // attention for has been seen.
  void becameActive();
  // The page answers, but the check it left out waits behind the page's own requests, which
  // hold every connection to the desk: the check is given up, and from now on each check
  // on this desk first stops the page's requests while they hold them all.
  void pageHoldsConnections();

 private:
  struct PostedBatch;
  enum class PostOutcome { AllPosted, Accepted, Refused };

  FeedState feedState() const;
  void answered(std::uint64_t check, const FeedState& asked, const platform::ScriptResult& result);
  void checkFailed();
  void stillUnanswered(std::uint64_t check);
  void notifyEvents(const std::vector<nlohmann::json>& events);
  void notifyOnceAllowed(std::vector<nlohmann::json> events);
  void settingsReadForEvents(const FeedState& asked, const std::vector<nlohmann::json>& events,
                             const platform::NotificationSettings& settings);
  void post(const nlohmann::json& event, const std::shared_ptr<PostedBatch>& batch,
            AnswerSounds& sounds);
  void posted(const std::shared_ptr<PostedBatch>& batch,
              const std::optional<platform::NotificationError>& error);
  void settle(PostedBatch& batch, PostOutcome outcome);
  void showNotifiedCount();
  void askForAttention();

  RuvuRecord& record_;
  platform::Platform& platform_;
  Mediator& mediator_;
  NotifiedEvents notifiedEvents_;
  std::uint64_t checksStarted_ = 0;  // numbers the checks, so the newest one is known
  // Goes off once the newest check has been out for kUnansweredBeforeAsking.
  std::unique_ptr<platform::Timer> unansweredWatch_;
  CheckHealth health_;
  int ticks_ = 0;  // ticks of the check timer so far
  // The tick after which a page load last started a check.
  std::optional<int> pageLoadCheckedAt_;  // the tick of the last page-load check
  int pageLoadChecks_ = 0;                // page-load checks since that tick
  bool askedForAttention_ = false;        // the window's urgency is set
  // The desk whose page was found holding every connection.
  std::optional<std::string> heldOn_;
};

}  // namespace ruvu
