#pragma once

// GIO's asynchronous calls (`..._async(..., GAsyncReadyCallback callback, gpointer data)`)
// finished by C++ callables. GIO calls the callback exactly once, so the callable is freed
// right after it has run.
//
//   const auto ready = asyncReady([](GObject* source, GAsyncResult* result) { ... });
//   g_bus_get(G_BUS_TYPE_SYSTEM, cancellable, ready.callback, ready.data);
//
// Hand both straight to the call: the callable lives in `data` until GIO calls back.

#include <gio/gio.h>

#include <memory>
#include <utility>

#include "linux/glib/callbacks.h"

namespace ruvu::desktop {

struct AsyncReady {
  GAsyncReadyCallback callback;
  gpointer data;
};

namespace detail {

template <typename Done>
void finishAsync(GObject* source, GAsyncResult* result, gpointer data) noexcept {
  using Bound = BoundHandler<Done>;
  Bound::call(source, result, data);
  Bound::destroy(data);
}

}  // namespace detail

// `done(GObject* source, GAsyncResult* result)` finishes the call.
template <typename Done>
[[nodiscard]] AsyncReady asyncReady(Done done) {
  return {&detail::finishAsync<Done>, BoundHandler<Done>::toUserData(std::move(done))};
}

// For a call that may end after `owner` is gone: `done(Owner&, GObject* source,
// GAsyncResult* result)` runs only while the owner still lives, and otherwise the result
// is dropped.
template <typename Owner, typename Done>
[[nodiscard]] AsyncReady asyncReady(std::weak_ptr<Owner> owner, Done done) {
  return asyncReady([owner = std::move(owner), done = std::move(done)](
                        GObject* source, GAsyncResult* result) mutable {
    if (const auto alive = owner.lock()) done(*alive, source, result);
  });
}

}  // namespace ruvu::desktop
