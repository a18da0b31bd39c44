#pragma once

#include <boost/url/url.hpp>
#include <boost/url/url_view_base.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace ruvu {

// The service's own cloud address: https, no port, no path, no trailing slash.
inline constexpr std::string_view kDefaultServiceAddress = "https://app.keldanruvu.com";

// Turns typed or stored text into an accepted service address, or nothing: https on any
// host, or http on a local host; no user, password, query or fragment; a path of "" or
// "/". Surrounding white space is trimmed; nothing else is folded or normalised.
std::optional<boost::urls::url> validatedURL(std::string_view text);

// Whether `url` has the same scheme, host and effective port (443 for https, otherwise
// 80, when none is written) as `base`. Letter case counts.
bool isSameOrigin(const boost::urls::url_view_base& url, const boost::urls::url_view_base& base);

// The same test for an address written as text; text that does not parse is on no origin.
bool isSameOriginText(std::string_view url, const boost::urls::url_view_base& base);

// The host as compared by the rules above: the text as written, except that an IPv6
// literal is taken without its brackets, so "http://[::1]:8080" is on the local host "::1".
std::optional<std::string> hostText(const boost::urls::url_view_base& url);

// Trims white space and line breaks (ASCII and Unicode) from both ends of a UTF-8 text.
std::string_view trimWhitespace(std::string_view text);

}  // namespace ruvu
