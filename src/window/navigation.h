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

// Keeps the web view on the desk: the desk's own origin and about:blank load; a link to an
// https, http, mailto or tel address elsewhere that the user clicked (not a script alone)
// goes to the desktop; the rest is cancelled. The address is read as the engine reports it
// (parsedEngineAddress); the text to hand to the desktop is handOffAddress of it.
NavigationOutcome decideNavigation(const platform::NavigationAction& action,
                                   const boost::urls::url_view_base& base);

// A request for a new window never opens one; https and http addresses that the user's own
// click asked for go to the desktop.
bool opensExternallyInsteadOfWindow(const platform::NavigationAction& action);

// The text handed to the desktop's handler for an address the engine reported: the same
// address with exactly the characters RFC 3986 refuses percent-encoded (strictAddressText),
// so "mailto:…?subject=[Ticket%2012]" reaches the mail program as a valid URI. Of a mailto
// address only the to, cc, bcc, subject and body fields are kept.
std::string handOffAddress(std::string_view url);

// The absolute address of a desk path under "/app" on the desk's origin, or nothing when
// the path is refused.
std::optional<std::string> deskAddress(std::string_view path,
                                       const boost::urls::url_view_base& base);

}  // namespace ruvu
