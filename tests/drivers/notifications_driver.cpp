// Drives the desktop notification center on its own, for the end-to-end tests.
//
// Commands are JSON objects, taken first from the command line and then one per line from
// standard input (command_input.h, which also answers "barrier" and "sleep"); each is
// started as soon as it is read (a post does not wait for its completion). Everything seen
// is printed to standard output as one JSON object per line, with "t", the seconds since
// the driver started.
//
//   {"op":"post", "identifier":…, "title":…, "body":…, "sound":bool or name, "thread":…,
//    "critical":bool, "userInfo":{key: text or integer}, "after":seconds}
//                                                             → "added" when done
//   {"op":"settings"}                                         → "settings"
//   {"op":"preview", "sound":name}    plays the sound as a preview → "previewed"
//   {"op":"authorize"}                                        → "authorization"
//   {"op":"presentation", "bits":n}   the delegate's answer from now on (default 18)
//   {"op":"drop_delegate"}            the delegate goes away (the center holds it weakly)
//   {"op":"destroy"}                  the center goes away, with whatever is under way
//   {"op":"quit"}                     ends the driver (so does the end of standard input)
//
// With "--shell" as its first argument the center is given an action map, so that it
// posts through the desktop shell's service (org.gtk.Notifications) while that has an owner.
//
// Delegate calls print "present" (with the identifier) and "click" (with the user info and
// the activation token the click left for the window, or null). Each report that the
// desktop's settings may have changed prints "settings_changed"; "settings" carries
// "doNotDisturb" (true, false, or null where the desktop does not say).

#include <gio/gio.h>

#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "command_input.h"
#include "event_output.h"
#include "linux/activation/pending_activation.h"
#include "linux/glib/glib_ptr.h"
#include "linux/notifications/notification_center.h"

namespace {

using nlohmann::json;
using ruvu::desktop::DesktopNotifications;
using ruvu::desktop::PendingActivation;
namespace platform = ruvu::platform;

using Output = ruvu::drivers::EventOutput;

json toJson(const platform::UserInfo& userInfo) {
  json object = json::object();
  for (const auto& [key, value] : userInfo) {
    std::visit([&, &name = key](const auto& v) { object[name] = v; }, value);
  }
  return object;
}

platform::UserInfo fromJson(const json& object) {
  platform::UserInfo userInfo;
  for (const auto& [key, value] : object.items()) {
    if (value.is_number_integer()) {
      userInfo[key] = value.get<std::int64_t>();
    } else {
      userInfo[key] = value.get<std::string>();
    }
  }
  return userInfo;
}

// A post's "sound": true for the desktop's event sound, false for none, or a sound's name
// ("chime", "none", ...).
platform::Sound soundOf(const json& value) {
  if (value.is_boolean())
    return value.get<bool>() ? platform::Sound::Desktop : platform::Sound::None;
  const auto name = value.get<std::string>();
  for (const auto sound : {platform::Sound::Desktop, platform::Sound::Chime, platform::Sound::Knock,
                           platform::Sound::Drop}) {
    if (platform::soundName(sound) == name) return sound;
  }
  return platform::Sound::None;
}

class RecordingDelegate final : public platform::NotificationCenterDelegate {
 public:
  RecordingDelegate(const Output& output, PendingActivation& activation)
      : output_(output), activation_(activation) {}
  std::uint64_t willPresentNotification(const std::string& identifier) override {
    output_.print({{"event", "present"}, {"identifier", identifier}, {"bits", bits}});
    return bits;
  }
  void didReceiveNotificationResponse(const platform::UserInfo& userInfo) override {
    json token = nullptr;
    if (auto taken = activation_.take()) token = *taken;
    output_.print({{"event", "click"}, {"userInfo", toJson(userInfo)}, {"activationToken", token}});
  }
  std::uint64_t bits = platform::options::kBanner | platform::options::kSound;

 private:
  const Output& output_;
  PendingActivation& activation_;
};

class Driver {
 public:
  explicit Driver(bool shell)
      : loop_(g_main_loop_new(nullptr, FALSE)),
        actions_(shell ? ruvu::desktop::GObjectPtr<GSimpleActionGroup>::adopt(
                             g_simple_action_group_new())
                       : ruvu::desktop::GObjectPtr<GSimpleActionGroup>()),
        center_(std::make_unique<DesktopNotifications>(
            activation_, actions_ ? G_ACTION_MAP(actions_.get()) : nullptr)),
        delegate_(std::make_shared<RecordingDelegate>(output_, activation_)),
        input_(
            output_, [this](const json& cmd) { command(cmd); }, [this] { quit(); },
            [this] {
              exitCode_ = 2;
              quit();
            }) {
    center_->setDelegate(delegate_);
    center_->observeSettingsChanges([this] { output_.print({{"event", "settings_changed"}}); });
  }
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  int run(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
      if (i == 1 && std::string_view(argv[i]) == "--shell") continue;
      input_.push(argv[i]);
    }
    input_.start();
    g_main_loop_run(loop_.get());
    return exitCode_;
  }

 private:
  void quit() {
    input_.stop();
    center_.reset();
    g_main_loop_quit(loop_.get());
  }

  // Starts one command.
  void command(const json& cmd) {
    const std::string op = cmd.at("op");
    if (op == "quit") {
      quit();
    } else if (op == "presentation") {
      delegate_->bits = cmd.at("bits").get<std::uint64_t>();
    } else if (op == "drop_delegate") {
      delegate_.reset();
    } else if (op == "destroy") {
      center_.reset();
      output_.print({{"event", "destroyed"}});
    } else if (!center_) {
      output_.print({{"event", "error"}, {"message", "the center is gone"}});
    } else if (op == "post") {
      post(cmd);
    } else if (op == "preview") {
      center_->previewSound(soundOf(cmd.at("sound")));
      output_.print({{"event", "previewed"}});
    } else if (op == "settings") {
      center_->getNotificationSettings([this](platform::NotificationSettings settings) {
        json doNotDisturb = nullptr;  // null where the desktop does not say
        if (settings.doNotDisturb) doNotDisturb = *settings.doNotDisturb;
        output_.print({{"event", "settings"},
                       {"authorization", static_cast<std::int64_t>(settings.authorizationStatus)},
                       {"sound", static_cast<std::int64_t>(settings.soundSetting)},
                       {"doNotDisturb", doNotDisturb}});
      });
    } else if (op == "authorize") {
      const std::uint64_t bits =
          platform::options::kAlert | platform::options::kSound | platform::options::kBadge;
      center_->requestAuthorization(
          bits, [this](bool granted, std::optional<platform::NotificationError> error) {
            json message = nullptr;
            if (error) message = error->localizedDescription;
            output_.print({{"event", "authorization"}, {"granted", granted}, {"error", message}});
          });
    } else {
      output_.print({{"event", "error"}, {"message", "unknown op " + op}});
    }
  }

  void post(const json& cmd) {
    platform::NotificationRequest request;
    request.identifier = cmd.at("identifier");
    request.content.title = cmd.value("title", "");
    request.content.body = cmd.value("body", "");
    request.content.sound = soundOf(cmd.value("sound", json(true)));
    if (cmd.contains("userInfo")) request.content.userInfo = fromJson(cmd.at("userInfo"));
    if (cmd.contains("thread")) request.content.threadIdentifier = cmd.at("thread");
    request.content.critical = cmd.value("critical", false);
    if (cmd.contains("after")) request.timeIntervalSeconds = cmd.at("after").get<double>();
    const bool observe = cmd.value("observe", true);
    std::string identifier = request.identifier;
    if (!observe) {
      center_->add(request, nullptr);
      output_.print({{"event", "posted"}, {"identifier", identifier}});
      return;
    }
    center_->add(request, [this, identifier](std::optional<platform::NotificationError> error) {
      json message = nullptr;
      if (error) message = error->localizedDescription;
      output_.print({{"event", "added"}, {"identifier", identifier}, {"error", message}});
    });
  }

  Output output_;
  std::unique_ptr<GMainLoop, ruvu::desktop::FreeWith<g_main_loop_unref>> loop_;
  PendingActivation activation_;
  ruvu::desktop::GObjectPtr<GSimpleActionGroup> actions_;  // only with "--shell"
  std::unique_ptr<DesktopNotifications> center_;
  std::shared_ptr<RecordingDelegate> delegate_;
  ruvu::drivers::CommandInput input_;
  int exitCode_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  try {
    Driver driver(argc > 1 && std::string_view(argv[1]) == "--shell");
    return driver.run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "notifications_driver: " << e.what() << '\n';
    return 2;
  }
}
