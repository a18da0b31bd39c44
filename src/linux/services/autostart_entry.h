#pragma once

#include <filesystem>
#include <optional>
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
  // off with X-GNOME-Autostart-enabled=false). Only a regular file this user owns of at
  // most 64 KiB is read, without blocking; anything else there reads as no entry.
  bool enabled() const;
  // Writes the entry (atomically) or removes it; false when that failed.
  bool setEnabled(bool on) const;

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  std::string program_;
};

// The program an autostart entry starts, from the running program's file `running` (as the
// kernel names it, " (deleted)" at its end when the file was replaced or removed while it
// ran), the file that PATH finds for the installed program (`installed`, resolved), and
// whether a file is at `running`'s path now (`fileExists`): the installed program's name
// when the running file is that one; otherwise the running file's path, and never one
// marked " (deleted)" (its path when a new file is there, else the installed program's
// name).
std::string autostartProgram(const std::string& running,
                             const std::optional<std::string>& installed, bool fileExists);

// `argument` quoted for a desktop entry's Exec line: as is when it needs no quoting,
// otherwise in double quotes with ", `, $ and \ escaped; % is always doubled.
std::string execArgument(const std::string& argument);

}  // namespace ruvu::desktop
