#include "linux/services/main_loop.h"

#include <glib.h>

#include <utility>

#include "linux/glib/callbacks.h"
#include "linux/glib/glib_ptr.h"

namespace ruvu::desktop {

namespace {

class MainLoopTimer final : public platform::Timer {
 public:
  MainLoopTimer(std::chrono::milliseconds interval, std::function<void()> tick)
      : interval_(interval), tick_(std::make_shared<std::function<void()>>(std::move(tick))) {}

  void schedule() override {
    if (invalidated_ || source_.id() != 0) return;
    const auto milliseconds = interval_.count() > 0 ? interval_.count() : 1;
    source_ = ScopedSource(g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(milliseconds),
                                              onTick, this, nullptr));
  }

  void invalidate() override {
    invalidated_ = true;
    source_.remove();
  }

 private:
  static gboolean onTick(gpointer self) {
    // The tick may invalidate or even destroy this timer: it runs on its own copy.
    const auto tick = static_cast<MainLoopTimer*>(self)->tick_;
    guarded([&] {
      if (*tick) (*tick)();
    });
    return G_SOURCE_CONTINUE;
  }

  std::chrono::milliseconds interval_;
  std::shared_ptr<std::function<void()>> tick_;
  bool invalidated_ = false;
  ScopedSource source_;
};

struct PostedWork {
  std::function<void()> work;
};

gboolean runPosted(gpointer data) {
  guarded([&] {
    auto& posted = *static_cast<PostedWork*>(data);
    if (posted.work) posted.work();
  });
  return G_SOURCE_REMOVE;  // the destroy notify frees the work
}

}  // namespace

std::unique_ptr<platform::Timer> MainLoopRunLoop::makeRepeatingTimer(
    std::chrono::milliseconds interval, std::function<void()> tick) {
  return std::make_unique<MainLoopTimer>(interval, std::move(tick));
}

void MainLoopRunLoop::post(std::function<void()> work) {
  g_idle_add_full(G_PRIORITY_DEFAULT, runPosted,
                  releaseToUserData(std::make_unique<PostedWork>(PostedWork{std::move(work)})),
                  destroyUserData<PostedWork>);
}

}  // namespace ruvu::desktop
