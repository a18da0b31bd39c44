#include "linux/notifications/timeout_timer.h"

#include <glib.h>

#include <utility>

#include "linux/glib/callbacks.h"
#include "linux/glib/glib_ptr.h"

namespace ruvu::desktop {

namespace {

// A timeout source whose user data is the timer itself: the source never outlives it,
// since destroying the timer removes the source.
class Timeout final : public ArmedTimer {
 public:
  Timeout(std::chrono::milliseconds delay, std::function<void()> fire)
      : fire_(std::move(fire)),
        source_(g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), onTimeout,
                                   this, nullptr)) {}

 private:
  static gboolean onTimeout(gpointer data) {
    auto* self = static_cast<Timeout*>(data);
    self->source_.release();  // ends itself by returning G_SOURCE_REMOVE
    // Firing may destroy the timer, so nothing of it is touched afterwards.
    auto fire = std::move(self->fire_);
    guarded(fire);
    return G_SOURCE_REMOVE;
  }

  std::function<void()> fire_;
  ScopedSource source_;
};

}  // namespace

std::unique_ptr<ArmedTimer> startTimeout(std::chrono::milliseconds delay,
                                         std::function<void()> fire) {
  return std::make_unique<Timeout>(delay, std::move(fire));
}

}  // namespace ruvu::desktop
