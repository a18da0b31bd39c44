#pragma once

#include <filesystem>
#include <string>

namespace ruvu::desktop {

// The program's entry in the user's autostart folder
// ($XDG_CONFIG_HOME/autostart/com.keldanruvu.Ruvu.desktop), which the desktop reads at
// login: it runs this very program with --background.
class AutostartEntry {
 public:
  // The entry in the user's configuration folder, starting the running program.
  AutostartEntry();
  AutostartEntry(std::filesystem::path file, std::string program);

  // Whether the entry is there and the desktop would start it (not Hidden, not switched
  // off with X-GNOME-Autostart-enabled=false).
  bool enabled() const;
  // Writes the entry (atomically) or removes it; false when that failed.
  bool setEnabled(bool on) const;

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  std::string program_;
};

// `argument` quoted for a desktop entry's Exec line: as is when it needs no quoting,
// otherwise in double quotes with ", `, $ and \ escaped; % is always doubled.
std::string execArgument(const std::string& argument);

}  // namespace ruvu::desktop
