#pragma once

// Main-loop sources that run C++ callables: once after a delay or when the loop is idle,
// on every interval, or on every delivery of a Unix signal. Each runs under the guard of
// callbacks.h on the main context, and its callable is freed when the source ends, or
// when its ScopedSource goes away first (which also stops it).
//
//   loadTimeout_ = afterDelay(timeout, [this] { webkit_web_view_stop_loading(view); });

#include <glib-unix.h>
#include <glib.h>

#include <chrono>
#include <utility>

#include "linux/glib/callbacks.h"
#include "linux/glib/glib_ptr.h"

namespace ruvu::desktop {

namespace detail {

// Attaches `source` (a fresh one, owned by the caller) to the main context with `work`
// as its callback: `work` runs once, or again and again when `repeat`.
template <typename Work>
GSource* attachSource(GSource* source, gint priority, bool repeat, Work work) {
  const gboolean next = repeat ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  auto run = [work = std::move(work), next]() mutable -> gboolean {
    work();
    return next;
  };
  using Bound = BoundHandler<decltype(run)>;
  g_source_set_priority(source, priority);
  g_source_set_callback(source, &Bound::call, Bound::toUserData(std::move(run), next),
                        &Bound::destroy);
  g_source_attach(source, nullptr);
  return source;
}

inline guint milliseconds(std::chrono::milliseconds duration) {
  return static_cast<guint>(duration.count() > 0 ? duration.count() : 0);
}

}  // namespace detail

// Runs `fire` once, `delay` from now.
template <typename Fire>
[[nodiscard]] ScopedSource afterDelay(std::chrono::milliseconds delay, Fire fire) {
  return ScopedSource::adopt(detail::attachSource(g_timeout_source_new(detail::milliseconds(delay)),
                                                  G_PRIORITY_DEFAULT, false, std::move(fire)));
}

// Runs `tick` every `interval` until the source is removed.
template <typename Tick>
[[nodiscard]] ScopedSource everyInterval(std::chrono::milliseconds interval, Tick tick) {
  return ScopedSource::adopt(
      detail::attachSource(g_timeout_source_new(detail::milliseconds(interval)), G_PRIORITY_DEFAULT,
                           true, std::move(tick)));
}

// Runs `fire` once, from the main loop, as soon as nothing of a higher priority waits.
template <typename Fire>
[[nodiscard]] ScopedSource whenIdle(Fire fire, gint priority = G_PRIORITY_DEFAULT) {
  return ScopedSource::adopt(
      detail::attachSource(g_idle_source_new(), priority, false, std::move(fire)));
}

// Runs `work` once from the main loop, with nothing kept to stop it. Safe from any
// thread.
template <typename Work>
void postToMainLoop(Work work) {
  whenIdle(std::move(work)).release();
}

// Runs `handler` on the main loop each time the process receives `signum` (SIGTERM,
// SIGINT, SIGHUP, ...).
template <typename Handler>
[[nodiscard]] ScopedSource onUnixSignal(int signum, Handler handler) {
  return ScopedSource::adopt(detail::attachSource(g_unix_signal_source_new(signum),
                                                  G_PRIORITY_DEFAULT, true, std::move(handler)));
}

}  // namespace ruvu::desktop
