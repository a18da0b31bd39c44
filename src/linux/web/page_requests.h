#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "linux/glib/glib_ptr.h"
#include "linux/glib/signals.h"
#include "linux/glib/sources.h"

namespace ruvu::desktop {

// The page's requests under way, as the engine reports them: every load of the page's (the
// document, its resources, its fetches, event streams and long polls) from its start until
// it finishes or fails. A new page starts the list over: the engine forgets the loads of the
// one before. Held for as long as the view.
class PageRequests {
 public:
  // More than this many at once is no page's doing: the oldest are forgotten.
  static constexpr std::size_t kMostKept = 512;

  explicit PageRequests(WebKitWebView* view);
  PageRequests(const PageRequests&) = delete;
  PageRequests& operator=(const PageRequests&) = delete;

  // The addresses of the requests under way, oldest first.
  std::vector<std::string> underWay() const;
  // The web process has ended: its requests with it.
  void forget() { requests_.clear(); }

 private:
  struct Request {
    GObjectPtr<WebKitWebResource> resource;
    SignalConnection finished;
    SignalConnection failed;
  };

  void started(WebKitWebResource* resource);
  void ended(std::size_t number);

  std::size_t started_ = 0;  // numbers the requests in the order they started
  std::map<std::size_t, Request> requests_;
  std::vector<Request> ended_;  // until the signal that ended them has returned
  ScopedSource dropEnded_;
  SignalConnection loadStarted_;
  SignalConnection loadChanged_;
};

}  // namespace ruvu::desktop
