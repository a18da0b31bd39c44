#pragma once

#include <boost/url/url.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/web_view.h"

namespace ruvu {

// What to do with a navigation the web view asks about.
enum class NavigationOutcome {
  Allow,
  Cancel,
  OpenExternallyAndCancel,  // hand the address to the desktop's default handler
};

// Keeps the web view on the desk: the desk's own origin and about:blank load; a clicked
// link to an https, http, mailto or tel address elsewhere goes to the desktop; the rest
// is cancelled.
NavigationOutcome decideNavigation(const platform::NavigationAction& action,
                                   const boost::urls::url_view_base& base);

// A request for a new window never opens one; https and http addresses go to the desktop.
bool opensExternallyInsteadOfWindow(const platform::NavigationAction& action);

// The absolute address of a desk path under "/app" on the desk's origin, or nothing when
// the path is refused.
std::optional<std::string> deskAddress(std::string_view path,
                                       const boost::urls::url_view_base& base);

}  // namespace ruvu
