/*
 * Turns stored settings text into usable values, with defaults where it is absent or refused. The
 * address is read, possibly migrated and read again; the size limit is only parsed, never written
 * back.
 */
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
  // Set even when nothing moved, so a local address stored later is kept on the next run.
  settings.setBool(kMigrationMarkerKey, true);

  if (auto settled = validatedURL(storedServiceText(settings))) return *std::move(settled);
  // The default passes the address rules (https, a host, no path), so this dereference holds.
  return *validatedURL(kDefaultServiceAddress);
}

std::uint64_t downloadSizeLimit(const platform::SettingsStore& settings) {
  // At most 2^40 MiB, so that the byte count cannot overflow.
  constexpr std::uint64_t kLargestMiB = std::uint64_t{1} << 40;
  const auto text = settings.stringForKey(kDownloadLimitKey);
  // Thirteen digits are enough for 2^40 (1099511627776) and cannot overflow the 64-bit sum below.
  if (!text || text->empty() || text->size() > 13) return kDefaultDownloadLimit;
  std::uint64_t mebibytes = 0;
  for (const char c : *text) {
    if (c < '0' || c > '9') return kDefaultDownloadLimit;
    mebibytes = mebibytes * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (mebibytes == 0 || mebibytes > kLargestMiB) return kDefaultDownloadLimit;
  // MiB to bytes: 2048 becomes 2147483648.
  return mebibytes << 20;
}

}  // namespace ruvu
