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
// non-empty host, or http on a local host; no user, password, query or fragment; a path of
// "" or "/". Surrounding white space is trimmed and the host is taken in lower case (with
// percent-encoding in it normalised); the scheme, port and path stay as written, so
// "HTTPS://…" is refused.
std::optional<boost::urls::url> validatedURL(std::string_view text);

// Whether `url` has the same scheme, host and effective port (443 for https, otherwise
// 80, when none is written) as `base`. Scheme and host are compared without regard to
// ASCII letter case; otherwise the host text counts as written, so "desk.example.com."
// (with the trailing dot of a fully qualified name) is another host than
// "desk.example.com", as it is to the web engine, whose cookies and storage it keeps apart.
bool isSameOrigin(const boost::urls::url_view_base& url, const boost::urls::url_view_base& base);

// The text of an address as the web engine reports it, made acceptable to an RFC 3986
// parser. The engine writes addresses in the WHATWG form, which leaves unescaped some
// characters RFC 3986 refuses ("status[]=open", "{", "}", "|", "^", "`", a backslash, a
// second "#", a "%" not followed by two hex digits, spaces in "mailto:" and "tel:"
// addresses). Exactly those are percent-encoded ("%" as "%25"; "[" and "]" are kept only
// in the authority, where an IPv6 host needs them); every other byte is kept, so text that
// already is a valid URI reference comes back byte for byte.
std::string strictAddressText(std::string_view text);

// An address reported by the engine, parsed after the repair above; nothing when even the
// repaired text is no URI reference.
std::optional<boost::urls::url> parsedEngineAddress(std::string_view text);

// The origin test for an address reported by the engine (read as parsedEngineAddress
// reads it); text that does not parse is on no origin.
bool isSameOriginText(std::string_view url, const boost::urls::url_view_base& base);

// The host as the rules above read it: the text as written, except that an IPv6 literal is
// taken without its brackets, so "http://[::1]:8080" is on the local host "::1".
std::optional<std::string> hostText(const boost::urls::url_view_base& url);

}  // namespace ruvu
