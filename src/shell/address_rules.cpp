#include "shell/address_rules.h"

#include <algorithm>
#include <array>
#include <boost/url/parse.hpp>
#include <cstdint>

namespace ruvu {
namespace {

// Local hosts that may be reached over plain http.
constexpr std::array<std::string_view, 3> kLocalHosts = {"127.0.0.1", "localhost", "::1"};

// Unicode white space and line breaks beyond ASCII, as UTF-8 sequences.
constexpr std::array<std::string_view, 20> kUnicodeSpaces = {
    "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
    "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A",
    "\u2028", "\u2029", "\u202F", "\u205F", "\u3000", "\u180E",
};

bool isAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The length of the white space at the front (or back) of `text`, 0 when none.
std::size_t leadingSpace(std::string_view text) {
  if (!text.empty() && isAsciiSpace(text.front())) return 1;
  for (const auto space : kUnicodeSpaces) {
    if (text.starts_with(space)) return space.size();
  }
  return 0;
}

std::size_t trailingSpace(std::string_view text) {
  if (!text.empty() && isAsciiSpace(text.back())) return 1;
  for (const auto space : kUnicodeSpaces) {
    if (text.ends_with(space)) return space.size();
  }
  return 0;
}

// The port as a number; absent when none is written (an empty port counts as none).
// Digits beyond any real port saturate rather than wrap.
std::optional<std::uint64_t> writtenPort(const boost::urls::url_view_base& url) {
  if (!url.has_port() || url.port().empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : url.port()) {
    value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - '0'), 1U << 20);
  }
  return value;
}

std::uint64_t effectivePort(const boost::urls::url_view_base& url) {
  if (const auto port = writtenPort(url)) return *port;
  return url.has_scheme() && url.scheme() == "https" ? 443 : 80;
}

std::optional<std::string> schemeText(const boost::urls::url_view_base& url) {
  if (!url.has_scheme()) return std::nullopt;
  return std::string(url.scheme());
}

}  // namespace

std::string_view trimWhitespace(std::string_view text) {
  while (const auto n = leadingSpace(text)) text.remove_prefix(n);
  while (const auto n = trailingSpace(text)) text.remove_suffix(n);
  return text;
}

std::optional<std::string> hostText(const boost::urls::url_view_base& url) {
  if (!url.has_authority()) return std::nullopt;
  if (url.host_type() == boost::urls::host_type::ipv6) return std::string(url.host_address());
  return std::string(url.encoded_host());
}

std::optional<boost::urls::url> validatedURL(std::string_view text) {
  const auto parsed = boost::urls::parse_uri_reference(trimWhitespace(text));
  if (!parsed) return std::nullopt;
  const boost::urls::url_view_base& url = *parsed;

  const auto host = hostText(url);
  if (!host) return std::nullopt;
  if (url.has_userinfo()) return std::nullopt;  // a user, or a password, or both
  if (url.has_query()) return std::nullopt;     // a lone "?" counts as a query
  if (url.has_fragment()) return std::nullopt;  // a lone "#" counts as a fragment
  const auto path = url.encoded_path();
  if (!path.empty() && path != "/") return std::nullopt;

  const auto scheme = schemeText(url);
  const bool secure = scheme == "https";
  const bool local = std::find(kLocalHosts.begin(), kLocalHosts.end(), *host) != kLocalHosts.end();
  if (!secure && !(scheme == "http" && local)) return std::nullopt;

  boost::urls::url result(url);
  if (result.has_port() && result.port().empty()) result.remove_port();
  return result;
}

bool isSameOrigin(const boost::urls::url_view_base& url, const boost::urls::url_view_base& base) {
  if (schemeText(url) != schemeText(base)) return false;
  if (hostText(url) != hostText(base)) return false;
  return effectivePort(url) == effectivePort(base);
}

bool isSameOriginText(std::string_view url, const boost::urls::url_view_base& base) {
  const auto parsed = boost::urls::parse_uri_reference(url);
  return parsed && isSameOrigin(*parsed, base);
}

}  // namespace ruvu
