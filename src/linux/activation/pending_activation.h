#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>

namespace ruvu::desktop {

// An activation token (XDG activation / startup id) handed over by whatever asked for the
// window, such as a click on a notification or on the tray item; the window uses it the
// next time it is presented, so the compositor lets it come forward. A token is good for a
// moment only (a compositor lets one go after a while): one that waited longer than
// kFresh, because what it came with did not bring the window up, is dropped.
class PendingActivation {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kFresh{10};

  void set(std::string token, Clock::time_point now = Clock::now()) {
    token_ = std::move(token);
    setAt_ = now;
  }
  std::optional<std::string> take(Clock::time_point now = Clock::now()) {
    auto token = std::exchange(token_, std::nullopt);
    if (token && now - setAt_ > kFresh) return std::nullopt;
    return token;
  }

 private:
  std::optional<std::string> token_;
  Clock::time_point setAt_{};
};

}  // namespace ruvu::desktop
