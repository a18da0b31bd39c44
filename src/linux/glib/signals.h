#pragma once

// GObject signals handled by C++ callables: a handler takes the signal's own arguments
// (the instance first, no user data) and returns what the signal returns. It runs under
// the guard of callbacks.h, and it is freed as soon as it is disconnected, whether by its
// SignalConnection going away or by the instance dying first.
//
//   clicked_ = connectSignal(button, "clicked", [this](GtkButton*) { ... });
//   closing_ = connectSignalOr(window, "delete-event", TRUE,
//                              [this](GtkWidget*, GdkEvent*) -> gboolean { ... });

#include <glib-object.h>

#include <utility>

#include "linux/glib/callbacks.h"

namespace ruvu::desktop {

// A signal handler that is disconnected when this goes away, if its instance still lives.
class SignalConnection {
 public:
  SignalConnection() { g_weak_ref_init(&instance_, nullptr); }
  SignalConnection(gpointer instance, gulong id) : id_(id) {
    g_weak_ref_init(&instance_, instance);
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  SignalConnection(SignalConnection&& other) noexcept : id_(std::exchange(other.id_, 0)) {
    gpointer instance = g_weak_ref_get(&other.instance_);
    g_weak_ref_init(&instance_, instance);
    if (instance != nullptr) g_object_unref(instance);
  }
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      disconnect();
      id_ = std::exchange(other.id_, 0);
      gpointer instance = g_weak_ref_get(&other.instance_);
      g_weak_ref_set(&instance_, instance);
      if (instance != nullptr) g_object_unref(instance);
    }
    return *this;
  }
  ~SignalConnection() {
    disconnect();
    g_weak_ref_clear(&instance_);
  }

  void disconnect() {
    if (id_ == 0) return;
    if (gpointer instance = g_weak_ref_get(&instance_)) {
      g_signal_handler_disconnect(instance, id_);
      g_object_unref(instance);
    }
    id_ = 0;
  }
  explicit operator bool() const { return id_ != 0; }

 private:
  gulong id_ = 0;
  GWeakRef instance_{};
};

// Connects `handler` to `signal` (a detailed name such as "notify::is-active" too) of
// `instance`; a signal with a result gets `fallback` back should the handler throw.
template <typename Result, typename Handler>
[[nodiscard]] SignalConnection connectSignalOr(gpointer instance, const char* signal,
                                               Result fallback, Handler handler) {
  using Bound = BoundHandler<Handler>;
  const gulong id =
      g_signal_connect_data(instance, signal, G_CALLBACK(&Bound::call),
                            Bound::toUserData(std::move(handler), std::move(fallback)),
                            &Bound::destroyClosureData, GConnectFlags(0));
  return SignalConnection(instance, id);
}

// The same with the result type's zero (FALSE, null) as the fallback.
template <typename Handler>
[[nodiscard]] SignalConnection connectSignal(gpointer instance, const char* signal,
                                             Handler handler) {
  return connectSignalOr(instance, signal, typename BoundHandler<Handler>::Fallback{},
                         std::move(handler));
}

}  // namespace ruvu::desktop
