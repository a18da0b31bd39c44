#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ground/record.h"
#include "platform/notification_center.h"
#include "platform/platform.h"

namespace ruvu {

// The notification posted when the program stops receiving while the agent is elsewhere.
// Its identifier lies outside the desk events' "ruvu-" names, so nothing counts it.
inline constexpr char kNotReceivingNotice[] = "keldan-not-receiving";
// The user info key that marks a notification whose click shows the window.
inline constexpr char kShowWindowKey[] = "showWindow";

// Whether chats and tickets reach the agent. `reason` is what stops them (the header's
// status text, or the notification state when that is what stops them) and, while they
// arrive, the status text.
struct DeliveryState {
  bool receiving = false;
  std::string reason;

  bool operator==(const DeliveryState&) const = default;
};

// Decides the delivery state from the header's status text, the notification switch, the
// desktop's permission and its Do Not Disturb (absent while the desktop has not said).
// Signed out (either sign-in text) or an unavailable desk stop everything and are named
// first; then notifications blocked by the desktop, switched off (or not allowed in any
// other way the desktop answered), and banners held by Do Not Disturb. A permission not yet
// read does not stop them (the checks read it before they post). Any other status text
// counts as connected.
DeliveryState deliveryState(const std::string& statusText, bool notificationsOn,
                            platform::AuthorizationStatus authorization,
                            std::optional<bool> doNotDisturb);

// The count of unseen notifications as the tray item's title shows it (" 3").
std::string countTitle(std::int64_t notified);

// The tray item's title: the count of unseen notifications when there are any, else,
// while nothing is received, the not-receiving title, else nothing.
std::string trayTitle(bool receiving, std::int64_t notified);

// What the tray item says in words (its title and tool tip): the count of unseen
// notifications when there are any, that chats are not arriving when they are not, and
// the state or what stops them, "·" between them: "3 unseen · Connected · chats and
// tickets", "Not receiving chats · Sign in to receive chats and tickets". A notification
// state's mark ("● ") is left out inside the words.
std::string trayWords(const DeliveryState& state, std::int64_t notified);

// Whether `text` is one of the header's connection states (signed out, signed in,
// unavailable), rather than a passing text such as the test alert's.
bool isConnectionText(const std::string& text);

// Whether chats are arriving, seen from outside the window: the tray item's look and title,
// the tray menu's first line, and the one notification per episode when the program
// stops receiving while the agent is elsewhere (withdrawn once it receives again).
//
// An episode starts when the header leaves "Connected" and ends when it says it again. Its
// notice is due when the header turns to the sign-in text, or when the desk has been
// unavailable for `kUnavailableTicks` ticks of the check timer, in both cases only once the
// program has been connected in this run. When it falls due, it is posted unless the
// window is the active one (the agent sees the header) or notifications are off or blocked
// (the tray says so); either way the episode has had its chance.
class DeliveryWatch final : public std::enable_shared_from_this<DeliveryWatch> {
 public:
  // Ten-second ticks of the check timer in two minutes.
  static constexpr int kUnavailableTicks = 12;

  // What the watch needs from the rest of the program.
  class Mediator {
   public:
    // Whether the desktop holds banners back, as last read; absent while it has not said.
    virtual std::optional<bool> doNotDisturb() const = 0;

   protected:
    ~Mediator() = default;
  };

  DeliveryWatch(RuvuRecord& record, platform::Platform& platform, Mediator& mediator)
      : record_(record), platform_(platform), mediator_(mediator) {}

  // The tray menu's line that says whether chats arrive, and why not.
  void setMenuLine(std::shared_ptr<platform::MenuItem> line) { menuLine_ = std::move(line); }
  // The header's status text or notification state may have changed: the tray shows the
  // state, and the notice is posted or withdrawn as the episode goes.
  void update();
  // One tick of the check timer has passed.
  void tick();
  // The count of unseen notifications changed: the tray shows the new one.
  void countChanged();
  // Whether chats are received, as last shown.
  bool receiving() const { return shown_ && shown_->receiving; }

 private:
  void connectionChanged(const std::string& text);
  void show(const DeliveryState& state);
  void showTray();
  void noticeDue();
  void withdrawNotice();

  RuvuRecord& record_;
  platform::Platform& platform_;
  Mediator& mediator_;
  std::shared_ptr<platform::MenuItem> menuLine_;
  std::optional<DeliveryState> shown_;
  // What the tray item shows, as last set: its look, title, count and words.
  struct TrayLook {
    bool attention = false;
    std::string title;
    std::int64_t count = 0;
    std::string words;

    bool operator==(const TrayLook&) const = default;
  };
  std::optional<TrayLook> tray_;
  std::string connection_;         // the header's last connection state
  bool connectedOnce_ = false;     // "Connected" has been shown in this run
  bool episodeHadNotice_ = false;  // the notice of this episode fell due
  bool noticePosted_ = false;      // and was posted, so it is withdrawn at the end
  int unavailableTicks_ = 0;       // ticks since the desk became unavailable
};

}  // namespace ruvu
