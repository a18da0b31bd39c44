#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <memory>
#include <string>

#include "linux/glib/glib_ptr.h"
#include "platform/services.h"

namespace ruvu::desktop {

// A process activity is a hold on the GApplication (it keeps the program running with no
// window) together with the reason it was taken.
class HoldProcessInfo final : public platform::ProcessInfo {
 public:
  explicit HoldProcessInfo(GApplication* application);

  std::shared_ptr<platform::Activity> beginActivity(std::uint64_t options,
                                                    const std::string& reason) override;
  void endActivity(platform::Activity& activity) override;

 private:
  GObjectPtr<GApplication> application_;
};

// The token of one hold; released by `endActivity`, or when the token goes away.
class ApplicationHold final : public platform::Activity {
 public:
  ApplicationHold(GApplication* application, std::uint64_t options, std::string reason);
  ApplicationHold(const ApplicationHold&) = delete;
  ApplicationHold& operator=(const ApplicationHold&) = delete;
  ~ApplicationHold() override;

  // Releases the hold the first time; later calls do nothing.
  void release();
  bool held() const { return held_; }
  std::uint64_t options() const { return options_; }
  const std::string& reason() const { return reason_; }

 private:
  GObjectPtr<GApplication> application_;
  std::uint64_t options_;
  std::string reason_;
  bool held_ = true;
};

}  // namespace ruvu::desktop
