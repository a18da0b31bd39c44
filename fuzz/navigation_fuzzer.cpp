// The navigation decision on an arbitrary reported address: the first byte picks the kind
// of request and whether the user's own input was behind it, the rest is the address.

#include <cstddef>
#include <cstdint>
#include <string>

#include <boost/url/parse.hpp>

#include "ground/address_rules.h"
#include "window/navigation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const auto base = ruvu::validatedURL("http://127.0.0.1:8080");
  if (!base) __builtin_trap();

  const std::uint8_t flags = data[0];
  ruvu::platform::NavigationAction action;
  if ((flags & 4U) == 0) {
    action.url = std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  }
  action.type = (flags & 1U) != 0 ? ruvu::platform::NavigationType::LinkActivated
                                  : ruvu::platform::NavigationType::Other;
  action.userGesture = (flags & 2U) != 0;

  const auto outcome = ruvu::decideNavigation(action, *base);
  static_cast<void>(ruvu::opensExternallyInsteadOfWindow(action));
  if (action.url) {
    // Nothing leaves for the desktop without the user's own click.
    if (outcome == ruvu::NavigationOutcome::OpenExternallyAndCancel && !action.userGesture) {
      __builtin_trap();
    }
    static_cast<void>(ruvu::handOffAddress(*action.url));
    // A desk address stays under "/app" on the desk, with no segment that leads elsewhere.
    if (const auto loaded = ruvu::deskAddress(*action.url, *base)) {
      const auto parsed = boost::urls::parse_uri(*loaded);
      if (!parsed || !parsed->encoded_path().starts_with("/app") ||
          !ruvu::isSameOrigin(*parsed, *base)) {
        __builtin_trap();
      }
      for (const auto segment : parsed->segments()) {
        if (segment == "." || segment == ".." || segment.find('/') != std::string::npos ||
            segment.find('\\') != std::string::npos) {
          __builtin_trap();
        }
      }
    }
  }
  return 0;
}
