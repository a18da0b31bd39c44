#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/services.h"

namespace ruvu::desktop {

// The settings as a key file, group [Settings], at
// $XDG_CONFIG_HOME/keldan-ruvu/settings.ini (~/.config/... when the variable is unset).
// Every read loads the file afresh; every write re-reads it, changes the one key and
// replaces the file atomically (two writers never leave a torn file).
//
// Only a regular file this user owns is read (a symbolic link only to one), of at most
// kMaxSettingsFileSize bytes and without blocking; anything else there reads as no keys,
// but for a regular file that is another user's or too large, whose first
// kMaxSettingsFileSize bytes still give the desk's address (with the mark that it was
// settled) and the notification switch. A
// file that does not read as a whole keeps every [Settings] key that still reads line by
// line, and is moved aside to "settings.ini.damaged-<UTC time>" before the first write,
// so nothing in it is ever lost; takeResetNotice then answers true once. A write through
// a symbolic link to a regular file this user owns replaces that file, keeping the link.
class SettingsFile final : public platform::SettingsStore {
 public:
  static constexpr std::size_t kMaxSettingsFileSize = 64 * 1024;

  SettingsFile();
  // A store at `path`, for tests.
  explicit SettingsFile(std::string path);

  std::optional<std::string> stringForKey(const std::string& key) const override;
  bool boolForKey(const std::string& key) const override;
  void setString(const std::string& key, const std::string& value) override;
  void setBool(const std::string& key, bool value) override;
  bool takeResetNotice() override;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool resetNotice_ = false;
};

}  // namespace ruvu::desktop
