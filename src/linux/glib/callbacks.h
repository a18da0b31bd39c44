#pragma once

// Helpers for the C callbacks of GLib, GTK and WebKit: a guard so that no C++ exception
// unwinds through their frames, and the hand-over of an owned C++ object through a
// `gpointer` user-data slot.

#include <glib.h>

#include <exception>
#include <memory>
#include <utility>

namespace ruvu::desktop {

// Runs `body` from inside a C callback. An exception it throws stops here: it is reported
// once on standard error and the callback returns normally.
template <typename Body>
void guarded(Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (const std::exception& error) {
    g_warning("keldan-ruvu: a desktop callback failed: %s", error.what());
  } catch (...) {
    g_warning("keldan-ruvu: a desktop callback failed");
  }
}

// Like `guarded`, for a callback that must hand a value back to C; `fallback` when
// `body` throws.
template <typename Result, typename Body>
Result guardedOr(Result fallback, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const std::exception& error) {
    g_warning("keldan-ruvu: a desktop callback failed: %s", error.what());
  } catch (...) {
    g_warning("keldan-ruvu: a desktop callback failed");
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

}  // namespace ruvu::desktop
