#pragma once

#include <optional>
#include <string>
#include <utility>

namespace ruvu::desktop {

// An activation token (XDG activation / startup id) handed over by whatever asked for the
// window, such as a click on a notification; the window uses it the next time it is
// presented, so the compositor lets it come forward.
class PendingActivation {
 public:
  void set(std::string token) { token_ = std::move(token); }
  std::optional<std::string> take() { return std::exchange(token_, std::nullopt); }

 private:
  std::optional<std::string> token_;
};

}  // namespace ruvu::desktop
