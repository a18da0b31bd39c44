#include "ground/address_rules.h"

#include <algorithm>
#include <array>
#include <boost/url/grammar/alnum_chars.hpp>
#include <boost/url/grammar/alpha_chars.hpp>
#include <boost/url/grammar/charset.hpp>
#include <boost/url/grammar/ci_string.hpp>
#include <boost/url/grammar/hexdig_chars.hpp>
#include <boost/url/grammar/lut_chars.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/rfc/gen_delim_chars.hpp>
#include <boost/url/rfc/sub_delim_chars.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>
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

// The scheme's letter case plays no part here (scheme_id folds it).
std::uint64_t effectivePort(const boost::urls::url_view_base& url) {
  if (const auto port = writtenPort(url)) return *port;
  return url.scheme_id() == boost::urls::scheme::https ? 443 : 80;
}

std::optional<std::string> schemeText(const boost::urls::url_view_base& url) {
  if (!url.has_scheme()) return std::nullopt;
  return std::string(url.scheme());
}

// Two parts that are both absent, or both present and equal but for ASCII letter case.
bool equalIgnoringCase(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) return !a && !b;
  return boost::urls::grammar::ci_is_equal(*a, *b);
}

// Every character RFC 3986 allows somewhere in a URI, "%" aside: unreserved, general and
// sub-delimiters. Of these, "[" and "]" belong only in the authority and "#" only once.
constexpr auto kURIChars =
    boost::urls::unreserved_chars + boost::urls::gen_delim_chars + boost::urls::sub_delim_chars;
constexpr auto kSchemeChars = boost::urls::grammar::lut_chars(boost::urls::grammar::alnum_chars) +
                              boost::urls::grammar::lut_chars("+-.");

// The length of the scheme at the front of `text` (without its ":"), 0 when it has none.
std::size_t schemeLength(std::string_view text) {
  if (text.empty() || !boost::urls::grammar::alpha_chars(text.front())) return 0;
  const auto end = boost::urls::grammar::find_if_not(text.begin(), text.end(), kSchemeChars);
  return end != text.end() && *end == ':' ? static_cast<std::size_t>(end - text.begin()) : 0;
}

bool startsPercentTriplet(std::string_view rest) {
  return rest.size() >= 3 && rest[0] == '%' && boost::urls::grammar::hexdig_chars(rest[1]) &&
         boost::urls::grammar::hexdig_chars(rest[2]);
}

void appendPercentEncoded(std::string& out, char c) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  const auto byte = static_cast<unsigned char>(c);
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

// Trims white space and line breaks (ASCII and Unicode) from both ends of a UTF-8 text.
std::string_view trimWhitespace(std::string_view text) {
  while (const auto n = leadingSpace(text)) text.remove_prefix(n);
  while (const auto n = trailingSpace(text)) text.remove_suffix(n);
  return text;
}

}  // namespace

std::optional<std::string> hostText(const boost::urls::url_view_base& url) {
  if (!url.has_authority()) return std::nullopt;
  if (url.host_type() == boost::urls::host_type::ipv6) return std::string(url.host_address());
  return std::string(url.encoded_host());
}

std::optional<boost::urls::url> validatedURL(std::string_view text) {
  const auto parsed = boost::urls::parse_uri_reference(trimWhitespace(text));
  if (!parsed) return std::nullopt;
  boost::urls::url url(*parsed);
  url.normalize_authority();  // hosts know no letter case: kept in lower case

  const auto host = hostText(url);
  if (!host || host->empty()) return std::nullopt;  // "https://", "https://:8443"
  if (url.has_userinfo()) return std::nullopt;      // a user, or a password, or both
  if (url.has_query()) return std::nullopt;         // a lone "?" counts as a query
  if (url.has_fragment()) return std::nullopt;      // a lone "#" counts as a fragment
  const auto path = url.encoded_path();
  if (!path.empty() && path != "/") return std::nullopt;

  const auto scheme = schemeText(url);
  const bool secure = scheme == "https";
  const bool local = std::find(kLocalHosts.begin(), kLocalHosts.end(), *host) != kLocalHosts.end();
  if (!secure && !(scheme == "http" && local)) return std::nullopt;

  if (url.has_port() && url.port().empty()) url.remove_port();
  return url;
}

bool isSameOrigin(const boost::urls::url_view_base& url, const boost::urls::url_view_base& base) {
  if (!equalIgnoringCase(schemeText(url), schemeText(base))) return false;
  if (!equalIgnoringCase(hostText(url), hostText(base))) return false;
  return effectivePort(url) == effectivePort(base);
}

std::string strictAddressText(std::string_view text) {
  // The authority follows "scheme://" (or a leading "//") up to the first "/", "?" or "#";
  // the fragment begins at the first "#".
  const auto scheme = schemeLength(text);
  const auto afterScheme = scheme > 0 ? scheme + 1 : 0;
  auto authorityBegin = std::string_view::npos;
  auto authorityEnd = std::string_view::npos;
  if (text.substr(afterScheme).starts_with("//")) {
    authorityBegin = afterScheme + 2;
    authorityEnd = std::min(text.find_first_of("/?#", authorityBegin), text.size());
  }
  const auto fragment = text.find('#');

  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool inAuthority = i >= authorityBegin && i < authorityEnd;
    bool allowed = kURIChars(c);
    if (c == '%') allowed = startsPercentTriplet(text.substr(i));
    if (c == '[' || c == ']') allowed = inAuthority;
    if (c == '#') allowed = i == fragment;
    if (allowed) {
      out += c;
    } else {
      appendPercentEncoded(out, c);
    }
  }
  return out;
}

std::optional<boost::urls::url> parsedEngineAddress(std::string_view text) {
  const auto strict = strictAddressText(text);  // the view below refers into it
  const auto parsed = boost::urls::parse_uri_reference(strict);
  if (!parsed) return std::nullopt;
  return boost::urls::url(*parsed);
}

bool isSameOriginText(std::string_view url, const boost::urls::url_view_base& base) {
  const auto parsed = parsedEngineAddress(url);
  return parsed && isSameOrigin(*parsed, base);
}

}  // namespace ruvu
