#include "linux/notifications/notification_center.h"

#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "ground/continuations.h"
#include "ground/identity.h"
#include "linux/glib/callbacks.h"
#include "linux/glib/spaced_calls.h"
#include "linux/notifications/daemon_switches.h"
#include "linux/notifications/delivery_ledger.h"
#include "linux/notifications/notification_actions.h"
#include "linux/notifications/notification_permission.h"
#include "linux/notifications/notification_server.h"
#include "linux/notifications/post_queue.h"
#include "linux/notifications/shell_notifications.h"
#include "linux/notifications/timeout_timer.h"

// The center composes the server on the bus (notification_server.h), the desktop shell's
// service beside it (shell_notifications.h) with the actions its clicks run
// (notification_actions.h), the permission read from the desktop
// (notification_permission.cpp, with its table), the order of posts (post_queue.h) and
// what is remembered of delivered notifications (delivery_ledger.h).

namespace ruvu::desktop {

namespace {

using platform::AuthorizationStatus;
using platform::NotificationError;
using Post = PostQueue::Post;

// Every notification the server may still show stays clickable and replaceable: the server
// reports closing, and only a run that outgrows this many shown at once forgets its oldest.
constexpr std::size_t kRememberedNotifications = 10000;
constexpr std::uint64_t kDefaultPresentation =
    platform::options::kBanner | platform::options::kSound;

const std::string* textValue(const platform::UserInfo& userInfo, const char* key) {
  const auto it = userInfo.find(key);
  return it == userInfo.end() ? nullptr : std::get_if<std::string>(&it->second);
}

void finish(const PostQueue::Completion& done, std::optional<std::string> failure) {
  if (!done) return;
  std::optional<NotificationError> error;
  if (failure) error = NotificationError{std::move(*failure)};
  done(std::move(error));
}

// Everything the center knows. Callbacks hold it weakly, so one that arrives after the
// center is gone does nothing.
struct Core : std::enable_shared_from_this<Core> {
  Core(PendingActivation& pending, GActionMap* actionMap)
      : activation(pending), actionMap(actionMap) {}

  PendingActivation& activation;
  GActionMap* actionMap;
  std::weak_ptr<platform::NotificationCenterDelegate> delegate;
  NotificationPermission permission;
  DeliveryLedger ledger{kRememberedNotifications};
  PostQueue queue{startTimeout};
  std::shared_ptr<NotificationServer> server;
  std::shared_ptr<ShellNotifications> shell;  // only with the application's action map
  std::optional<NotificationActions> actions;
  SpacedCalls clicks{NotificationActions::kClickSpacing};
  // What the shell's clicks on this run's notifications without a path and origin open,
  // by identifier, the newest kRememberedNotifications.
  std::map<std::string, platform::UserInfo> shellPosted;
  std::deque<std::string> shellPostedOrder;
  bool loggedMalformedClick = false;
  bool loggedUnknownClick = false;
  std::function<void()> settingsChanged;
  // Identifiers taken away while their Notify was under way: closed once it is answered.
  std::set<std::string> withdrawn;
  bool serverCouldSound = false;  // as last read, kept through a failed read
  // The server's Do Not Disturb (its Inhibited property or its daemon's own switch),
  // likewise.
  std::optional<bool> serverInhibited;
  std::optional<DaemonSwitches> daemonSwitches;  // once the bus is there

  void start() {
    server = std::make_shared<NotificationServer>(NotificationServer::Events{
        .serverReplaced = weakly(weak_from_this(), &Core::serverReplaced),
        .ownerChanged = weakly(weak_from_this(), &Core::settingsMayHaveChanged),
        .actionInvoked = weakly(weak_from_this(), &Core::clicked),
        .activationToken = weakly(weak_from_this(), &Core::tokenArrived),
        .closed = weakly(weak_from_this(), &Core::closed),
        .inhibitedChanged = weakly(weak_from_this(), &Core::settingsMayHaveChanged),
    });
    server->connect();
    server->whenBus(weakly(weak_from_this(), &Core::followDaemonSwitches));
    permission.observePolicy(weakly(weak_from_this(), &Core::settingsMayHaveChanged));
    if (actionMap == nullptr) return;
    shell = std::make_shared<ShellNotifications>();
    actions.emplace(actionMap,
                    NotificationActions::Handlers{
                        .conversation = weakly(weak_from_this(), &Core::conversationClicked),
                        .notification = weakly(weak_from_this(), &Core::notificationClicked),
                    });
    server->whenBus(weakly(weak_from_this(), &Core::watchShell));
  }

  void followDaemonSwitches() {
    if (server->connection() == nullptr) return;
    daemonSwitches.emplace(ServerOnBus{
        .bus = server->connection(),
        .sentByServer =
            [weak = std::weak_ptr<NotificationServer>(server)](const char* sender) {
              const auto alive = weak.lock();
              return alive && alive->sentByServer(sender);
            },
    });
    daemonSwitches->follow(weakly(weak_from_this(), &Core::settingsMayHaveChanged));
  }

  void watchShell() {
    if (server->connection() != nullptr) shell->watch(server->connection(), {});
  }

  // A click the shell passed on; the activation token came with it (the application's
  // platform data) and waits for the window.
  void conversationClicked(const std::string& path, const std::string& origin) {
    if (path.empty() || origin.empty()) {
      ignoreClick(loggedMalformedClick, "with an empty path or origin");
      return;
    }
    respond({{"path", path}, {"origin", origin}});
  }

  void notificationClicked(const std::string& identifier) {
    const auto it = shellPosted.find(identifier);
    if (it == shellPosted.end()) {
      ignoreClick(loggedUnknownClick, "for a notification this run did not post");
      return;
    }
    respond(it->second);
  }

  // Said once per run and kind, so that a caller on the bus cannot fill the log.
  void ignoreClick(bool& logged, const char* why) {
    activation.take();
    if (std::exchange(logged, true)) return;
    g_message("%s: a notification click %s was ignored", identity::kFolderName, why);
  }

  // A click that opens something. Anyone on the bus may click as fast as they like: a burst
  // opens at most one per spacing, the first at once and the latest last, so that ten
  // thousand clicks neither hold up the main loop nor fill the memory.
  void respond(const platform::UserInfo& userInfo) {
    clicks.call([weak = weak_from_this(), userInfo] {
      if (const auto self = weak.lock()) self->open(userInfo);
    });
  }

  void open(const platform::UserInfo& userInfo) {
    if (auto receiver = delegate.lock()) receiver->didReceiveNotificationResponse(userInfo);
  }

  // The notification ids known so far were the old server's.
  void serverReplaced() {
    ledger.forgetAll();
    serverInhibited.reset();
  }
  void tokenArrived(std::uint32_t id, std::string token) {
    ledger.tokenArrived(id, std::move(token));
  }
  void closed(std::uint32_t id) { ledger.closed(id); }

  void settingsMayHaveChanged() {
    if (settingsChanged) guarded([&] { settingsChanged(); });
  }

  void clicked(std::uint32_t id) {
    auto click = ledger.clicked(id);
    if (!click) return;
    if (click->activationToken) activation.set(std::move(*click->activationToken));
    if (auto receiver = delegate.lock()) receiver->didReceiveNotificationResponse(click->userInfo);
  }

  using SettingsRead = std::function<void(PermissionReading)>;

  void readSettings(SettingsRead done) {
    server->whenBus(weakly(weak_from_this(), &Core::readSettingsOnBus, std::move(done)));
  }

  void readSettingsOnBus(const SettingsRead& done) {
    if (auto failure = server->busFailure()) {
      done(permission.read(failure, false, std::nullopt));
      return;
    }
    server->fetchCapabilities(weakly(weak_from_this(), &Core::capabilitiesRead, done));
  }

  void capabilitiesRead(const SettingsRead& done, std::optional<std::string> failure) {
    if (!failure) {
      serverCouldSound = server->has("sound");
      // The server answers: its Do Not Disturb is read as well, where it has one.
      server->fetchInhibited(weakly(weak_from_this(), &Core::inhibitedRead, done));
      return;
    }
    if (!server->lastCallFoundNoServer()) {
      // A server is there but slow or failing: that says nothing about the permission.
      failure.reset();
    }
    done(permission.read(failure, serverCouldSound, serverInhibited));
  }

  // Then the switch of the daemons that keep their own in place of Inhibited.
  void inhibitedRead(const SettingsRead& done, std::optional<bool> inhibited) {
    if (!daemonSwitches) {
      switchesRead(done, inhibited, std::nullopt);
      return;
    }
    daemonSwitches->read(weakly(weak_from_this(), &Core::switchesRead, done, inhibited));
  }

  // Either saying so is enough; either read says whether the server holds banners back.
  void switchesRead(const SettingsRead& done, std::optional<bool> inhibited,
                    std::optional<bool> daemonSwitch) {
    if (inhibited.value_or(false) || daemonSwitch.value_or(false)) {
      serverInhibited = true;
    } else {
      serverInhibited = inhibited ? inhibited : daemonSwitch;
    }
    done(permission.read(std::nullopt, serverCouldSound, serverInhibited));
  }

  void add(const platform::NotificationRequest& request, PostQueue::Completion done) {
    queue.add(Post{request, std::move(done)}, weakly(weak_from_this(), &Core::post));
  }

  void post(Post request) {
    server->whenBus(weakly(weak_from_this(), &Core::postOnBus, std::move(request)));
  }

  void postOnBus(Post request) {
    if (auto failure = server->busFailure()) {
      finish(request.done, std::move(failure));
      return;
    }
    if (auto blocked = permission.blocked()) {
      finish(request.done, std::move(blocked));
      return;
    }
    // One post per identifier at a time, so that the next one can replace it.
    auto admitted = queue.admit(std::move(request));
    if (!admitted) return;
    if (shell) {
      shell->whenKnown(weakly(weak_from_this(), &Core::route, std::move(*admitted)));
    } else {
      postToServer(std::move(*admitted));
    }
  }

  void route(Post request) {
    if (shell->available()) {
      postToShell(std::move(request));
    } else {
      postToServer(std::move(request));
    }
  }

  void postToShell(Post request) {
    const auto& content = request.request.content;
    const std::string& identifier = request.request.identifier;
    const std::uint64_t options = presentationFor(identifier);
    // The shell plays no sound for these posts: the program plays it once the shell took it.
    const platform::Sound playSound =
        quietNow() ? platform::Sound::None : soundWanted(content, options);
    ShellMessage message{
        .identifier = identifier,
        .title = content.title,
        .body = content.body,
        .conversation = content.threadIdentifier.has_value(),
        .banner = (options & (platform::options::kBanner | platform::options::kAlert)) != 0,
        .critical = content.critical,
    };
    const auto* path = textValue(content.userInfo, "path");
    const auto* origin = textValue(content.userInfo, "origin");
    if (path != nullptr && origin != nullptr) {
      message.defaultAction = std::string("app.") + NotificationActions::kOpenConversation;
      message.defaultActionTarget.reset(
          g_variant_ref_sink(g_variant_new("(ss)", path->c_str(), origin->c_str())));
    } else {
      message.defaultAction = std::string("app.") + NotificationActions::kOpenNotification;
      message.defaultActionTarget.reset(
          g_variant_ref_sink(g_variant_new_string(identifier.c_str())));
    }
    shell->add(message,
               weakly(weak_from_this(), &Core::shellAnswered, std::move(request), playSound));
  }

  void shellAnswered(const Post& request, platform::Sound playSound,
                     std::optional<std::string> failure, bool noOwner) {
    // The shell's service left before the post reached it: the server takes it.
    if (noOwner) {
      postToServer(request);
      return;
    }
    const std::string& identifier = request.request.identifier;
    auto next = queue.finished(identifier);
    const bool takenAway = withdrawn.erase(identifier) > 0;
    if (!failure) {
      rememberShellPost(request.request);
      if (takenAway) {
        shell->remove(identifier);
      } else {
        permission.playEventSound(playSound, request.request.content.title);
      }
    }
    guarded([&] { finish(request.done, std::move(failure)); });
    if (next) postOnBus(std::move(*next));
  }

  void rememberShellPost(const platform::NotificationRequest& request) {
    const auto& userInfo = request.content.userInfo;
    if (textValue(userInfo, "path") != nullptr && textValue(userInfo, "origin") != nullptr) return;
    if (shellPosted.insert_or_assign(request.identifier, userInfo).second) {
      shellPostedOrder.push_back(request.identifier);
    }
    while (shellPostedOrder.size() > kRememberedNotifications) {
      shellPosted.erase(shellPostedOrder.front());
      shellPostedOrder.pop_front();
    }
  }

  void postToServer(Post request) {
    if (server->knowsCapabilities()) {
      sendNotify(std::move(request));
    } else {
      server->fetchCapabilities(
          weakly(weak_from_this(), &Core::capabilitiesAsked, std::move(request)));
    }
  }

  // Sent whatever the answer: while the capabilities are unknown the body is escaped.
  void capabilitiesAsked(const Post& request, const std::optional<std::string>& /*failure*/) {
    sendNotify(request);
  }

  std::uint64_t presentationFor(const std::string& identifier) {
    auto receiver = delegate.lock();
    if (!receiver) return kDefaultPresentation;
    return receiver->willPresentNotification(identifier);
  }

  // The sound the notification asks for: the content's, where the presentation answer
  // allows sound and the desktop's per-application switch lets the program sound.
  platform::Sound soundWanted(const platform::NotificationContent& content,
                              std::uint64_t options) const {
    const bool allowed =
        (options & platform::options::kSound) != 0 && permission.soundAlertsEnabled();
    return allowed ? content.sound : platform::Sound::None;
  }

  // Whether the program plays a sound it was asked for itself: not while Do Not Disturb is
  // known to be on (GNOME's banner switch off, or the server's Inhibited), as a held banner
  // makes no sound either. A server given the sound as a hint follows its own.
  bool quietNow() const {
    return permission.bannersHeld().value_or(false) || serverInhibited.value_or(false);
  }

  void sendNotify(Post request) {
    const auto& content = request.request.content;
    const std::uint64_t options = presentationFor(request.request.identifier);
    NotifyMessage message{
        .replaces = ledger.replacementFor(request.request.identifier),
        .title = content.title,
        .body = content.body,
        .conversation = content.threadIdentifier.has_value(),
        .banner = (options & (platform::options::kBanner | platform::options::kAlert)) != 0,
        .sound = soundWanted(content, options),
        .critical = content.critical,
    };
    const platform::Sound playSound =
        server->has("sound") || quietNow() ? platform::Sound::None : message.sound;
    server->notify(message, weakly(weak_from_this(), &Core::notified, std::move(request),
                                   message.replaces, playSound));
  }

  void notified(const Post& request, std::uint32_t replaced, platform::Sound playSound,
                std::uint32_t id, std::optional<std::string> failure) {
    const std::string& identifier = request.request.identifier;
    const auto& content = request.request.content;
    auto next = queue.finished(identifier);
    const bool takenAway = withdrawn.erase(identifier) > 0;
    if (!failure) {
      ledger.delivered(id, replaced, identifier, content.userInfo);
      if (takenAway) {
        server->close(ledger.withdraw(identifier));
      } else {
        permission.playEventSound(playSound, content.title);
      }
    }
    guarded([&] { finish(request.done, std::move(failure)); });
    if (next) postOnBus(std::move(*next));
  }

  void remove(const std::string& identifier) {
    if (queue.isUnderWay(identifier)) withdrawn.insert(identifier);
    if (shell) shell->remove(identifier);
    if (const std::uint32_t id = ledger.withdraw(identifier); id != 0) server->close(id);
  }

  // Ends every callback still under way without calling it.
  void shutdown() {
    queue.clear();
    actions.reset();
    if (shell) shell->shutdown();
    if (daemonSwitches) daemonSwitches->shutdown();
    server->shutdown();
  }
};

}  // namespace

struct DesktopNotifications::Impl {
  std::shared_ptr<Core> core;
};

DesktopNotifications::DesktopNotifications(PendingActivation& activation, GActionMap* actions)
    : impl_(std::make_unique<Impl>(Impl{std::make_shared<Core>(activation, actions)})) {
  impl_->core->start();
}

DesktopNotifications::~DesktopNotifications() {
  impl_->core->shutdown();
}

void DesktopNotifications::setDelegate(
    std::weak_ptr<platform::NotificationCenterDelegate> delegate) {
  impl_->core->delegate = std::move(delegate);
}

void DesktopNotifications::requestAuthorization(
    std::uint64_t /*optionBits*/,
    std::function<void(bool, std::optional<platform::NotificationError>)> done) {
  impl_->core->readSettings([done = std::move(done)](PermissionReading reading) {
    if (!done) return;
    const bool granted = reading.settings.authorizationStatus == AuthorizationStatus::Authorized;
    std::optional<NotificationError> error;
    if (reading.denial) error = NotificationError{*reading.denial};
    done(granted, std::move(error));
  });
}

void DesktopNotifications::getNotificationSettings(
    std::function<void(platform::NotificationSettings)> done) {
  impl_->core->readSettings([done = std::move(done)](PermissionReading reading) {
    if (done) done(reading.settings);
  });
}

void DesktopNotifications::observeSettingsChanges(std::function<void()> changed) {
  impl_->core->settingsChanged = std::move(changed);
}

void DesktopNotifications::add(
    const platform::NotificationRequest& request,
    std::function<void(std::optional<platform::NotificationError>)> done) {
  impl_->core->add(request, std::move(done));
}

void DesktopNotifications::removeDeliveredNotification(const std::string& identifier) {
  impl_->core->remove(identifier);
}

void DesktopNotifications::previewSound(platform::Sound sound) {
  impl_->core->permission.playEventSound(sound, std::string(platform::soundName(sound)));
}

}  // namespace ruvu::desktop
