#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace ruvu {

// The two ways an answer comes back to an object that may be gone by then. Both hold the
// object weakly and call one of its members, with `bound` first and then the answer's own
// arguments; neither does anything once the object has been destroyed.

// Calls `method` at once, when the returned callable is called.
template <class T, class Method, class... Bound>
auto weakly(std::weak_ptr<T> weak, Method method, Bound... bound) {
  return [weak = std::move(weak), method, ... bound = std::move(bound)](auto&&... args) {
    if (const auto self = weak.lock()) {
      std::invoke(method, *self, bound..., std::forward<decltype(args)>(args)...);
    }
  };
}

// Calls `method` later, from `loop`'s queue (anything with `post(std::function<void()>)`):
// an answer delivered from inside another call (a platform callback) is dealt with only
// once that call has returned. The arguments are copied into the posted call, and the
// object is looked up only when it runs.
template <class Loop, class T, class Method, class... Bound>
auto onMain(Loop& loop, std::weak_ptr<T> weak, Method method, Bound... bound) {
  return [&loop, weak = std::move(weak), method, ... bound = std::move(bound)](auto&&... args) {
    loop.post([weak, method, bound...,
               ... args = std::decay_t<decltype(args)>(std::forward<decltype(args)>(args))] {
      if (const auto self = weak.lock()) std::invoke(method, *self, bound..., args...);
    });
  };
}

}  // namespace ruvu
