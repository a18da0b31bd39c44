#pragma once

#include <boost/url/url.hpp>
#include <cstdint>

#include "platform/services.h"

namespace ruvu {

// Keys of the per-user settings.
inline constexpr const char* kServiceURLKey = "serviceURL";
inline constexpr const char* kNotificationsEnabledKey = "notificationsEnabled";
inline constexpr const char* kMigrationMarkerKey = "cloudRelease015";
// New chats are posted as critical notifications while this is on; off when absent.
inline constexpr const char* kKeepNewChatsOnScreenKey = "keepNewChatsOnScreen";
// The sound of each kind of event: "desktop" (the desktop's event sound; also when absent
// or not one of the words), "chime", "knock", "drop" (the program's own) or "none".
inline constexpr const char* kNewChatSoundKey = "newChatSound";
inline constexpr const char* kNewTicketSoundKey = "newTicketSound";
inline constexpr const char* kReplySoundKey = "replySound";
// The largest download kept, in MiB (a whole number); 2048 (2 GiB) when absent or not one.
inline constexpr const char* kDownloadLimitKey = "downloadLimitMiB";
inline constexpr std::uint64_t kDefaultDownloadLimit = std::uint64_t{2} << 30;

// The largest download kept, in bytes, as the settings say.
std::uint64_t downloadSizeLimit(const platform::SettingsStore& settings);

// Runs the one-time move of a local test address to the cloud address, marks it done,
// and returns the service address to use: the stored one when it passes the address
// rules, otherwise the default service address. Stored text is never rewritten by
// validation; only the migration writes "serviceURL".
boost::urls::url settleServiceAddress(platform::SettingsStore& settings);

}  // namespace ruvu
