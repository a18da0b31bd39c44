#pragma once

// Helpers for the C callbacks of GLib, GTK and WebKit: a guard so that no C++ exception
// unwinds through their frames, the hand-over of an owned C++ object through a `gpointer`
// user-data slot, and a C callback made from a C++ callable (a lambda) with it.

#include <glib-object.h>
#include <glib.h>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

#include "ground/identity.h"

namespace ruvu::desktop {

// Runs `body` from inside a C callback. An exception it throws stops here: it is reported
// once on standard error and the callback returns normally.
template <typename Body>
void guarded(Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (const std::exception& error) {
    g_warning("%s: a desktop callback failed: %s", identity::kFolderName, error.what());
  } catch (...) {
    g_warning("%s: a desktop callback failed", identity::kFolderName);
  }
}

// Like `guarded`, for a callback that must hand a value back to C; `fallback` when
// `body` throws.
template <typename Result, typename Body>
Result guardedOr(Result fallback, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const std::exception& error) {
    g_warning("%s: a desktop callback failed: %s", identity::kFolderName, error.what());
  } catch (...) {
    g_warning("%s: a desktop callback failed", identity::kFolderName);
  }
  return fallback;
}

// Moves an owned object into a user-data pointer; `adoptUserData` (in the callback or the
// destroy notify) takes the ownership back.
template <typename T>
gpointer releaseToUserData(std::unique_ptr<T> object) {
  return object.release();
}

template <typename T>
std::unique_ptr<T> adoptUserData(gpointer data) {
  return std::unique_ptr<T>(static_cast<T*>(data));
}

// A GDestroyNotify that deletes a `T` handed over by `releaseToUserData`.
template <typename T>
void destroyUserData(gpointer data) {
  adoptUserData<T>(data).reset();
}

namespace detail {

// The call shape `Result(Args...)` of a callable with one call operator that is not a
// template (a lambda whose parameters are spelled out).
template <typename Callable>
struct CallShape : CallShape<decltype(&Callable::operator())> {};
template <typename Class, typename Result, typename... Args>
struct CallShape<Result (Class::*)(Args...) const> {
  using type = Result(Args...);
};
template <typename Class, typename Result, typename... Args>
struct CallShape<Result (Class::*)(Args...)> {
  using type = Result(Args...);
};

}  // namespace detail

// A C++ callable behind a C callback that takes the same arguments and then the user
// data, the way GLib's callbacks do: `call` is that callback, the user data is the bound
// handler itself (`toUserData`), and `destroy` (or `destroyClosureData`) frees it. The
// handler runs under the guard; should it throw, a callback with a result hands back the
// fallback.
template <typename Handler, typename Shape = typename detail::CallShape<Handler>::type>
class BoundHandler;

template <typename Handler, typename Result, typename... Args>
class BoundHandler<Handler, Result(Args...)> {
 public:
  using Fallback = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;

  BoundHandler(Handler handler, Fallback fallback)
      : handler_(std::move(handler)), fallback_(std::move(fallback)) {}

  static gpointer toUserData(Handler handler, Fallback fallback = {}) {
    return releaseToUserData(
        std::make_unique<BoundHandler>(std::move(handler), std::move(fallback)));
  }

  static Result call(Args... args, gpointer data) noexcept {
    auto& bound = *static_cast<BoundHandler*>(data);
    if constexpr (std::is_void_v<Result>) {
      guarded([&] { bound.handler_(args...); });
    } else {
      return guardedOr(bound.fallback_, [&]() -> Result { return bound.handler_(args...); });
    }
  }

  static void destroy(gpointer data) noexcept { destroyUserData<BoundHandler>(data); }
  static void destroyClosureData(gpointer data, GClosure*) noexcept { destroy(data); }

 private:
  Handler handler_;
  [[no_unique_address]] Fallback fallback_;
};

// A C callback, its user data and the notify that frees it, for the calls that take all
// three (a JavaScriptCore function, a main-loop source): `callback` runs `handler` under the
// guard with the callback's own arguments, and `destroy` frees the handler once the caller
// has no more use for it.
struct OwnedCallback {
  GCallback callback;
  gpointer data;
  GDestroyNotify destroy;
};

template <typename Handler>
[[nodiscard]] OwnedCallback ownedCallback(Handler handler) {
  using Bound = BoundHandler<Handler>;
  return {G_CALLBACK(&Bound::call), Bound::toUserData(std::move(handler)), &Bound::destroy};
}

// A GClosure (floating, as g_cclosure_new makes it) that runs `handler`, for the places
// that take a closure rather than a callback (an accelerator group, a signal connected by
// closure). The handler goes when the closure is finalized.
template <typename Result, typename Handler>
GClosure* makeClosureOr(Result fallback, Handler handler) {
  using Bound = BoundHandler<Handler>;
  return g_cclosure_new(G_CALLBACK(&Bound::call),
                        Bound::toUserData(std::move(handler), std::move(fallback)),
                        &Bound::destroyClosureData);
}

template <typename Handler>
GClosure* makeClosure(Handler handler) {
  return makeClosureOr(typename BoundHandler<Handler>::Fallback{}, std::move(handler));
}

}  // namespace ruvu::desktop
