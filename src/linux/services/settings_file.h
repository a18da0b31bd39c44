#pragma once

#include <optional>
#include <string>

#include "platform/services.h"

namespace ruvu::desktop {

// The settings as a key file, group [Settings], at
// $XDG_CONFIG_HOME/keldan-ruvu/settings.ini (~/.config/... when the variable is unset).
// Every read loads the file afresh; every write re-reads it, changes the one key and
// replaces the file atomically. A missing, unreadable or malformed file reads as no keys.
class SettingsFile final : public platform::SettingsStore {
 public:
  SettingsFile();
  // A store at `path`, for tests.
  explicit SettingsFile(std::string path);

  std::optional<std::string> stringForKey(const std::string& key) const override;
  bool boolForKey(const std::string& key) const override;
  void setString(const std::string& key, const std::string& value) override;
  void setBool(const std::string& key, bool value) override;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace ruvu::desktop
