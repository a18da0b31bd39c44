/*
 * Counts the page's requests that share the desk's origin and compares them with the engine's
 * connection limit.
 */
#include "window/page_connections.h"

#include <algorithm>

#include "ground/address_rules.h"

namespace ruvu {
namespace {

std::size_t requestsToDesk(const std::vector<std::string>& requests,
                           const boost::urls::url_view_base& base) {
  return static_cast<std::size_t>(
      std::count_if(requests.begin(), requests.end(),
                    [&](const std::string& request) { return isSameOriginText(request, base); }));
}

}  // namespace

bool holdsEveryConnection(const std::vector<std::string>& requests,
                          const boost::urls::url_view_base& base) {
  // Waiting requests can push the count past six, so eight gives true just as six does; five gives
  // false.
  return requestsToDesk(requests, base) >= kConnectionsPerHost;
}

}  // namespace ruvu
