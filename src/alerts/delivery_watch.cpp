/*
 * Turns the header's status text, the notification switch, the desktop's permission and its Do Not
 * Disturb into one delivery state, and carries that state to the tray and to a single notice.
 * update() reads the label and remembers the last connection text, so the state is computed from
 * the remembered text and not from whatever the label says at the moment. A change of connection
 * drives the notice, with tick() supplying the delay for an unavailable desk. show() and
 * showTray() compare with what was last drawn and pass on only the differences.
 */
#include "alerts/delivery_watch.h"

#include "alerts/event_sounds.h"
#include "alerts/notification_controls.h"
#include "ground/texts.h"

namespace ruvu {

using platform::AuthorizationStatus;

namespace {

// Whether the desk's notifications may reach the desktop: the switch is on and the desktop
// has not refused them. While its answer is not yet read, the checks read it before they
// post, so notifications still arrive.
bool notificationsMayArrive(bool notificationsOn, AuthorizationStatus authorization) {
  // notificationsActive is false for NotDetermined, so that status is let through here. With the
  // switch on, NotDetermined gives true and Denied gives false.
  return notificationsOn && (authorization == AuthorizationStatus::NotDetermined ||
                             notificationsActive(notificationsOn, authorization));
}

}  // namespace

DeliveryState deliveryState(const std::string& statusText, bool notificationsOn,
                            AuthorizationStatus authorization, std::optional<bool> doNotDisturb) {
  if (statusText == texts::kSignInToReceive || statusText == texts::kSignInToDesk ||
      statusText == texts::kUnavailable) {
    return {.receiving = false, .reason = statusText};
  }
  if (authorization == AuthorizationStatus::Denied) {
    return {.receiving = false, .reason = texts::kBlockedByDesktop};
  }
  if (!notificationsMayArrive(notificationsOn, authorization)) {
    return {.receiving = false, .reason = texts::kAlertsOff};
  }
  if (doNotDisturb.value_or(false)) {
    return {.receiving = false, .reason = texts::kDoNotDisturbState};
  }
  // An empty status text also gets here when nothing above stops delivery, as before the header's
  // first connection text. It counts as receiving, with an empty reason that trayWords leaves out.
  return {.receiving = true, .reason = statusText};
}

std::string countTitle(std::int64_t notified) {
  // Appended, not `" " + ...`: GCC 12 at -O3 warns falsely (-Wrestrict) on that form.
  std::string title(1, ' ');
  title += std::to_string(notified);
  return title;
}

std::string trayTitle(bool receiving, std::int64_t notified) {
  // The count wins over the not-receiving title: trayTitle(false, 3) is " 3", and the item's
  // attention look still tells that nothing arrives.
  if (notified > 0) return countTitle(notified);
  return receiving ? std::string() : std::string(texts::kNotReceivingTitle);
}

std::string trayWords(const DeliveryState& state, std::int64_t notified) {
  static constexpr std::string_view kMark = "● ";
  std::string words;
  // Empty parts are skipped and the separator is added only after earlier words, so the result
  // never starts or ends with a separator of its own.
  const auto add = [&words](std::string_view part) {
    if (part.empty()) return;
    if (!words.empty()) words += texts::kTitleSeparator;
    words += part;
  };
  if (notified > 0) add(texts::fill(texts::kUnseenCount, {{"count", std::to_string(notified)}}));
  if (!state.receiving) add(std::string(texts::kNotReceivingTitle));
  // A view into `state.reason`, so cutting the mark off leaves the stored reason unchanged for the
  // menu line.
  std::string_view reason = state.reason;
  if (reason.starts_with(kMark)) reason.remove_prefix(kMark.size());
  add(reason);
  return words;
}

bool isConnectionText(const std::string& text) {
  return text == texts::kSignInToReceive || text == texts::kSignInToDesk ||
         text == texts::kConnected || text == texts::kUnavailable;
}

void DeliveryWatch::update() {
  if (!record_.statusLabel) return;
  const std::string status = record_.statusLabel->text();
  // Only a change counts. Repeated calls with the same text must not reach connectionChanged,
  // which would set the unavailable ticks back to zero each time.
  if (isConnectionText(status) && status != connection_) connectionChanged(status);
  // A passing text (the test alert's) leaves the connection state as it was.
  show(deliveryState(connection_, record_.notificationsOn, record_.authorization,
                     mediator_.doNotDisturb()));
}

// Every change restarts the tick count, but only "Connected" clears `episodeHadNotice_`. A desk
// that goes from unavailable to signed out and back is therefore still in the same episode and
// gets no second notice.
void DeliveryWatch::connectionChanged(const std::string& text) {
  connection_ = text;
  unavailableTicks_ = 0;
  if (text == texts::kConnected) {
    connectedOnce_ = true;
    episodeHadNotice_ = false;
    withdrawNotice();
    return;
  }
  if (text == texts::kSignInToReceive) noticeDue();
}

void DeliveryWatch::tick() {
  if (connection_ != texts::kUnavailable) return;
  // Equality makes the notice due on the twelfth tick alone; the count then runs on without
  // another call until the connection changes.
  if (++unavailableTicks_ == kUnavailableTicks) noticeDue();
}

void DeliveryWatch::noticeDue() {
  if (!connectedOnce_ || episodeHadNotice_) return;
  // Set before the two tests below. Were it set after them, a notice skipped because the window
  // was active could still be posted later in the same episode.
  episodeHadNotice_ = true;
  if (record_.window && record_.window->isActive()) return;
  if (!notificationsMayArrive(record_.notificationsOn, record_.authorization)) return;
  noticePosted_ = true;
  // The fixed identifier is what lets withdrawNotice find this notification again.
  platform_.notifications.add(
      {.identifier = kNotReceivingNotice,
       .content = {.title = texts::kNotReceivingNoticeTitle,
                   .body = connection_,
                   .sound = chosenSound(platform_.settings, EventKind::NewChat),
                   .userInfo = {{kShowWindowKey, std::string("yes")}}}},
      nullptr);
}

void DeliveryWatch::withdrawNotice() {
  if (!noticePosted_) return;
  noticePosted_ = false;
  platform_.notifications.removeDeliveredNotification(kNotReceivingNotice);
}

void DeliveryWatch::show(const DeliveryState& state) {
  // `shown_` is empty at first and so differs from any state, which means the first state is
  // always drawn.
  if (shown_ == state) return;
  shown_ = state;
  // The menu line is written only when the state changes, so a line set after the first update()
  // stays as it was until the next change.
  if (menuLine_) menuLine_->setTitle(state.reason);
  showTray();
}

void DeliveryWatch::countChanged() {
  showTray();
}

// The tray item's look, title, drawn count and words, each set when it differs from what
// the item shows, all at the same moment.
void DeliveryWatch::showTray() {
  // Returning here leaves `tray_` untouched, so the first call that finds an item with a button
  // sets all its parts.
  if (!shown_ || !record_.statusItem || !record_.statusItem->hasButton()) return;
  const std::int64_t count = record_.notified > 0 ? record_.notified : 0;
  const TrayLook look{.attention = !shown_->receiving,
                      .title = trayTitle(shown_->receiving, count),
                      .count = count,
                      .words = trayWords(*shown_, count)};
  if (tray_ == look) return;
  platform::StatusItem& item = *record_.statusItem;
  // Going from 2 to 3 unseen while receiving sets the title, count and words, but not the
  // attention look.
  if (!tray_ || tray_->attention != look.attention) item.setAttention(look.attention);
  if (!tray_ || tray_->title != look.title) item.setButtonTitle(look.title);
  if (!tray_ || tray_->count != look.count) item.setCount(look.count);
  if (!tray_ || tray_->words != look.words) item.setToolTip(look.words);
  tray_ = look;
}

}  // namespace ruvu
