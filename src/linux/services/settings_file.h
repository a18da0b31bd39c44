#pragma once

#include <cstddef>
#include <map>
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
// settled) and the notification switch. A file that does not read as a whole keeps every
// [Settings] key that still reads line by line; at the first write that salvage is written
// in its place and the old file kept beside it as "settings.ini.damaged-<UTC time>", so
// nothing in it is ever lost; takeResetNotice then answers true once. The salvage is
// written before anything is moved: when it cannot be (a full disk), the old file stays
// where it is.
//
// A write through a symbolic link to a regular file this user owns replaces that file,
// keeping the link; through a link whose target does not exist yet, it creates the target
// when the target's folder exists. A value that cannot be written (a full disk, a link
// into a folder that is not there, an unmounted dotfiles folder) is kept for this run:
// reads give it, the next write that lands takes it along, and the link is left alone.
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
  // Keeps `raw` (the key file's text of the value) for `key` and writes every value not yet
  // written.
  void store(const std::string& key, const std::string& raw);

  std::string path_;
  // Values whose write has not landed yet, by key, as the key file's text.
  std::map<std::string, std::string> unwritten_;
  bool resetNotice_ = false;
};

}  // namespace ruvu::desktop
