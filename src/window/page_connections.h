#pragma once

#include <boost/url/url_view_base.hpp>
#include <cstddef>
#include <string>
#include <vector>

namespace ruvu {

// How many connections the web engine opens to one host at most (HTTP/1.1): a request past
// them waits until one of them is free, however long the page keeps them.
inline constexpr std::size_t kConnectionsPerHost = 6;

// Whether the page's requests under way (their addresses) to the desk at `base` take every
// connection to it, so that a check's own request would wait behind them.
bool holdsEveryConnection(const std::vector<std::string>& requests,
                          const boost::urls::url_view_base& base);

}  // namespace ruvu
