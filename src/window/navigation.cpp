#include "window/navigation.h"

#include <algorithm>
#include <array>
#include <boost/url/parse.hpp>
#include <boost/url/pct_string_view.hpp>
#include <boost/url/url.hpp>
#include <cctype>

#include "ground/address_rules.h"

namespace ruvu {
namespace {

constexpr std::array<std::string_view, 4> kLinkSchemes = {"https", "http", "mailto", "tel"};
constexpr std::array<std::string_view, 2> kWindowSchemes = {"https", "http"};
// The fields of a mailto address (RFC 6068) that are handed on; all others are dropped.
constexpr std::array<std::string_view, 5> kMailtoFields = {"to", "cc", "bcc", "subject", "body"};

// The scheme as the engine reports it (always in lower case), compared exactly.
template <std::size_t N>
bool hasSchemeIn(std::string_view url, const std::array<std::string_view, N>& schemes) {
  const auto parsed = parsedEngineAddress(url);
  const std::string_view scheme = parsed && parsed->has_scheme() ? parsed->scheme() : "";
  for (const auto s : schemes) {
    if (scheme == s) return true;
  }
  return false;
}

// Whether a path segment stays one plain segment as the engine or the desk's server may
// read it. Refused: "." and ".." (also percent-encoded, as "%2e"), a slash or backslash
// hidden by percent-encoding, and ".." before a ";" parameter, which some servers take for
// "..". Encodings within encodings are read too, since a server may decode once more.
bool isSafeSegment(std::string_view encoded) {
  std::string text(encoded);
  for (int depth = 0; depth < 4; ++depth) {
    const auto decoded = boost::urls::make_pct_string_view(text);
    if (!decoded) return depth > 0;  // a "%" that starts no escape stays as it is
    std::string plain = decoded->decode();
    if (plain.find_first_of("/\\") != std::string::npos) return false;
    const std::string_view name = std::string_view(plain).substr(0, plain.find(';'));
    if (name == "." || name == "..") return false;
    if (plain == text) return true;
    text = std::move(plain);
  }
  return false;  // encoded too deep for any desk path
}

}  // namespace

NavigationOutcome decideNavigation(const platform::NavigationAction& action,
                                   const boost::urls::url_view_base& base) {
  if (!action.url) return NavigationOutcome::Cancel;
  if (isSameOriginText(*action.url, base)) return NavigationOutcome::Allow;
  if (*action.url == "about:blank") return NavigationOutcome::Allow;
  // Only a link the user clicked leaves for the desktop: a page's script can click links
  // (and they count as link activations) as often as it likes.
  if (action.type != platform::NavigationType::LinkActivated || !action.userGesture) {
    return NavigationOutcome::Cancel;
  }
  return hasSchemeIn(*action.url, kLinkSchemes) ? NavigationOutcome::OpenExternallyAndCancel
                                                : NavigationOutcome::Cancel;
}

bool opensExternallyInsteadOfWindow(const platform::NavigationAction& action) {
  return action.userGesture && action.url && hasSchemeIn(*action.url, kWindowSchemes);
}

std::string handOffAddress(std::string_view url) {
  std::string text = strictAddressText(url);
  auto parsed = boost::urls::parse_uri(text);
  if (!parsed || parsed->scheme() != "mailto" || !parsed->has_query()) {
    return text;
  }
  // A mail program is handed the message's own fields only: fields such as "attach" would
  // have it pick up the user's files at the page's word.
  // The query is split by hand: the repaired text is valid percent-encoding, and Boost.URL
  // 1.81's parameter iterator has been seen to crash on odd mailto queries.
  std::string kept;
  std::string_view rest = parsed->encoded_query();
  while (true) {
    const auto end = rest.find('&');
    const std::string_view field = rest.substr(0, end);
    const std::string_view key = field.substr(0, field.find('='));
    const auto decoded = boost::urls::make_pct_string_view(key);
    std::string name = decoded ? decoded->decode() : std::string();
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (decoded &&
        std::find(kMailtoFields.begin(), kMailtoFields.end(), name) != kMailtoFields.end()) {
      if (!kept.empty()) kept.push_back('&');
      kept.append(field);
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  boost::urls::url result(*parsed);
  if (kept.empty()) {
    result.remove_query();
  } else {
    result.set_encoded_query(kept);
  }
  return std::string(result.buffer());
}

std::optional<std::string> deskAddress(std::string_view path,
                                       const boost::urls::url_view_base& base) {
  if (!path.starts_with("/app")) return std::nullopt;
  // The engine reads a backslash in a path as a slash: "/app\..\logout" would leave "/app".
  if (path.find('\\') != std::string_view::npos) return std::nullopt;
  const auto reference = boost::urls::parse_uri_reference(path);
  if (!reference) return std::nullopt;
  // No segment may lead out of "/app" and back in, or anywhere else.
  const auto segments = reference->encoded_segments();
  if (!std::all_of(segments.begin(), segments.end(),
                   [](boost::urls::pct_string_view s) { return isSafeSegment(s); })) {
    return std::nullopt;
  }
  boost::urls::url resolved;
  if (!boost::urls::resolve(base, *reference, resolved)) return std::nullopt;
  if (!resolved.encoded_path().starts_with("/app")) return std::nullopt;
  if (!isSameOrigin(resolved, base)) return std::nullopt;
  return std::string(resolved.buffer());
}

}  // namespace ruvu
