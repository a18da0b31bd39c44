#include "ground/settings.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "ground/address_rules.h"

namespace ruvu {
namespace {

// Hosts whose stored address the migration moves to the cloud address.
constexpr std::array<std::string_view, 3> kMigratedHosts = {"localhost", "127.0.0.1", "::1"};

std::string storedServiceText(const platform::SettingsStore& settings) {
  return settings.stringForKey(kServiceURLKey).value_or(std::string(kDefaultServiceAddress));
}

}  // namespace

boost::urls::url settleServiceAddress(platform::SettingsStore& settings) {
  const auto stored = validatedURL(storedServiceText(settings));
  if (!settings.boolForKey(kMigrationMarkerKey) && stored) {
    const auto host = hostText(*stored);
    if (host &&
        std::find(kMigratedHosts.begin(), kMigratedHosts.end(), *host) != kMigratedHosts.end()) {
      settings.setString(kServiceURLKey, std::string(kDefaultServiceAddress));
    }
  }
  settings.setBool(kMigrationMarkerKey, true);

  if (auto settled = validatedURL(storedServiceText(settings))) return *std::move(settled);
  return *validatedURL(kDefaultServiceAddress);
}

}  // namespace ruvu
