/*
 * Tracks the page's loads by listening to each resource's own end signals. A started load gets a
 * number and an entry in an ordered map; either end signal moves that entry to a holding vector,
 * which an idle callback empties. Addresses are read from the map alone, so an ended load leaves
 * the answer at once.
 */
#include "linux/web/page_requests.h"

#include <utility>

namespace ruvu::desktop {

PageRequests::PageRequests(WebKitWebView* view)
    : loadStarted_(connectSignal(view, "resource-load-started",
                                 [this](WebKitWebView*, WebKitWebResource* resource,
                                        WebKitURIRequest*) { started(resource); })),
      loadChanged_(
          connectSignal(view, "load-changed", [this](WebKitWebView*, WebKitLoadEvent event) {
            if (event == WEBKIT_LOAD_STARTED) forget();
          })) {}

std::vector<std::string> PageRequests::underWay() const {
  std::vector<std::string> addresses;
  addresses.reserve(requests_.size());
  for (const auto& [number, request] : requests_) {
    const char* uri = webkit_web_resource_get_uri(request.resource.get());
    addresses.emplace_back(uri != nullptr ? uri : "");
  }
  return addresses;
}

void PageRequests::started(WebKitWebResource* resource) {
  // Not reset when the list is forgotten, so no number is reused for a newer load.
  const std::size_t number = ++started_;
  Request request{.resource = GObjectPtr<WebKitWebResource>::retain(resource)};
  request.finished =
      connectSignal(resource, "finished", [this, number](WebKitWebResource*) { ended(number); });
  request.failed = connectSignal(resource, "failed",
                                 [this, number](WebKitWebResource*, GError*) { ended(number); });
  // Map order is start order: with 512 kept, the 513th load pushes out the first.
  requests_.emplace(number, std::move(request));
  while (requests_.size() > kMostKept) requests_.erase(requests_.begin());
}

// Dropped from the main loop's turn after the resource's own signal: erasing it inside the
// signal would disconnect the handler that is running.
void PageRequests::ended(std::size_t number) {
  const auto request = requests_.find(number);
  // WebKit emits "finished" after "failed" too; the second signal finds its number gone.
  if (request == requests_.end()) return;
  ended_.push_back(std::move(request->second));
  requests_.erase(request);
  if (dropEnded_.id() == 0) dropEnded_ = whenIdle([this] { ended_.clear(); });
}

}  // namespace ruvu::desktop
