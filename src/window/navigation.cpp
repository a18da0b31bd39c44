#include "window/navigation.h"

#include <array>
#include <boost/url/parse.hpp>

#include "shell/address_rules.h"

namespace ruvu {
namespace {

constexpr std::array<std::string_view, 4> kLinkSchemes = {"https", "http", "mailto", "tel"};
constexpr std::array<std::string_view, 2> kWindowSchemes = {"https", "http"};

template <std::size_t N>
bool hasSchemeIn(std::string_view url, const std::array<std::string_view, N>& schemes) {
  const auto parsed = boost::urls::parse_uri_reference(url);
  const std::string_view scheme = parsed && parsed->has_scheme() ? parsed->scheme() : "";
  for (const auto s : schemes) {
    if (scheme == s) return true;
  }
  return false;
}

}  // namespace

NavigationOutcome decideNavigation(const platform::NavigationAction& action,
                                   const boost::urls::url_view_base& base) {
  if (!action.url) return NavigationOutcome::Cancel;
  if (isSameOriginText(*action.url, base)) return NavigationOutcome::Allow;
  if (*action.url == "about:blank") return NavigationOutcome::Allow;
  if (action.type != platform::NavigationType::LinkActivated) return NavigationOutcome::Cancel;
  return hasSchemeIn(*action.url, kLinkSchemes) ? NavigationOutcome::OpenExternallyAndCancel
                                                : NavigationOutcome::Cancel;
}

bool opensExternallyInsteadOfWindow(const platform::NavigationAction& action) {
  return action.url && hasSchemeIn(*action.url, kWindowSchemes);
}

std::optional<std::string> deskAddress(std::string_view path,
                                       const boost::urls::url_view_base& base) {
  if (!path.starts_with("/app")) return std::nullopt;
  const auto reference = boost::urls::parse_uri_reference(path);
  if (!reference) return std::nullopt;
  boost::urls::url resolved;
  if (!boost::urls::resolve(base, *reference, resolved)) return std::nullopt;
  if (!isSameOrigin(resolved, base)) return std::nullopt;
  return std::string(resolved.buffer());
}

}  // namespace ruvu
