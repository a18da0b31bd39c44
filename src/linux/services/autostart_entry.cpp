/*
 * Turns starting at login on and off by writing or removing a desktop entry; the file itself is
 * the only record, and enabled reads it afresh on each call. The default constructor settles once
 * which program to start, from the running file and PATH. setEnabled then writes that program into
 * the Exec line, quoted by execArgument.
 */
#include "linux/services/autostart_entry.h"

#include <glib.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include <string_view>
#include <system_error>
#include <utility>

#include "ground/identity.h"
#include "ground/texts.h"
#include "linux/glib/glib_ptr.h"
#include "linux/services/own_file.h"

namespace ruvu::desktop {
namespace {

constexpr const char* kGroup = G_KEY_FILE_DESKTOP_GROUP;

std::filesystem::path userEntryPath() {
  return std::filesystem::path(g_get_user_config_dir()) / "autostart" /
         identity::kDesktopFile.view();
}

// The largest autostart entry read.
constexpr std::size_t kLargestEntry = 64 * 1024;
constexpr std::string_view kDeletedMark = " (deleted)";

// The program the entry starts, from the running program's own file.
std::string runningProgram() {
  // Without a readable link the entry falls back to the bare name, to be looked up in PATH.
  const GCharPtr own(g_file_read_link("/proc/self/exe", nullptr));
  if (!own) return identity::kFolderName;
  std::optional<std::string> installed;
  if (const GCharPtr found(g_find_program_in_path(identity::kFolderName)); found) {
    // The kernel names the running file with symbolic links resolved, so the PATH result is
    // resolved too; a linked path would not compare equal. realpath allocates with malloc, hence
    // free.
    if (const std::unique_ptr<char, FreeWith<free>> real(::realpath(found.get(), nullptr)); real) {
      installed = real.get();
    }
  }
  const std::string running = own.get();
  // The mark is cut off so that the test below looks at the path itself, where a new file may be
  // by now.
  const std::string_view file = std::string_view(running).substr(
      0, running.ends_with(kDeletedMark) ? running.size() - kDeletedMark.size() : running.size());
  return autostartProgram(
      running, installed,
      g_file_test(std::string(file).c_str(), G_FILE_TEST_IS_EXECUTABLE) != FALSE);
}

}  // namespace

// Works one character at a time: /opt/my app becomes "/opt/my app" in quotes, and a lone 50%
// becomes "50%%". An empty argument becomes a pair of quotes, as it would otherwise vanish from
// the line. The key file adds its own escaping on top when the value is stored, doubling each
// backslash.
std::string execArgument(const std::string& argument) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`=%";
  if (!argument.empty() && argument.find_first_of(kReserved) == std::string::npos) {
    return argument;
  }
  std::string quoted = "\"";
  for (const char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';  // a lone % would start a field code
  }
  quoted += '"';
  return quoted;
}

// With /usr/bin/x installed, a running "/usr/bin/x (deleted)" still gives the name, because the
// mark is removed before the comparison. With nothing installed, "/opt/x (deleted)" gives /opt/x
// if a file is there again, else the name.
std::string autostartProgram(const std::string& running,
                             const std::optional<std::string>& installed, bool fileExists) {
  const bool deleted = running.ends_with(kDeletedMark);
  const std::string file =
      deleted ? running.substr(0, running.size() - kDeletedMark.size()) : running;
  // The installed program is started by its name, as its own desktop entry does, so the
  // entry outlives the next upgrade.
  if (installed && file == *installed) return identity::kFolderName;
  // A program replaced while it ran: its path when a new one is there, else the name.
  if (deleted) return fileExists ? file : std::string(identity::kFolderName);
  return file;
}

AutostartEntry::AutostartEntry() : AutostartEntry(userEntryPath(), runningProgram()) {}

AutostartEntry::AutostartEntry(std::filesystem::path file, std::string program)
    : file_(std::move(file)), program_(std::move(program)) {}

bool AutostartEntry::enabled() const {
  // Read as the settings are: without blocking, from a regular file of ours, bounded.
  const OwnFileText text = readOwnFile(file_.string(), kLargestEntry);
  if (text.state != OwnFileText::State::Read) return false;
  GKeyFilePtr entry(g_key_file_new());
  if (g_key_file_load_from_data(entry.get(), text.text.data(), text.text.size(), G_KEY_FILE_NONE,
                                nullptr) == FALSE) {
    return false;
  }
  // Without this check, a file lacking the group would pass as switched on, since the lookup below
  // treats an error as on.
  if (g_key_file_has_group(entry.get(), kGroup) == FALSE) return false;
  // A missing or unreadable Hidden value gives FALSE, so it counts as not hidden.
  if (g_key_file_get_boolean(entry.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_HIDDEN, nullptr)) {
    return false;
  }
  GErrorSlot missing;
  // Only a value that reads as false switches the entry off; when the key is absent or is no
  // boolean, the error is set and the entry counts as on.
  const gboolean on =
      g_key_file_get_boolean(entry.get(), kGroup, "X-GNOME-Autostart-enabled", missing.out());
  return missing || on != FALSE;
}

bool AutostartEntry::setEnabled(bool on) const {
  std::error_code error;
  if (!on) {
    // Removing a file that is not there is no error, so switching off twice succeeds both times.
    std::filesystem::remove(file_, error);
    return !error && !std::filesystem::exists(file_, error);
  }
  std::filesystem::create_directories(file_.parent_path(), error);
  if (error) return false;

  // Starts from an empty key file, so whatever an earlier entry held, such as Hidden=true, is gone
  // after saving.
  GKeyFilePtr entry(g_key_file_new());
  g_key_file_set_string(entry.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_TYPE,
                        G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
  g_key_file_set_string(entry.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_NAME, texts::kProgramName);
  g_key_file_set_string(entry.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_COMMENT,
                        texts::kAutostartComment.c_str());
  // The option is added after quoting; inside the quotes it would become part of the program's
  // name.
  g_key_file_set_string(entry.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_EXEC,
                        (execArgument(program_) + " --background").c_str());
  g_key_file_set_string(entry.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_ICON, identity::kFolderName);
  g_key_file_set_boolean(entry.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_TERMINAL, FALSE);
  g_key_file_set_boolean(entry.get(), kGroup, "X-GNOME-Autostart-enabled", TRUE);
  return g_key_file_save_to_file(entry.get(), file_.c_str(), nullptr) != FALSE;
}

}  // namespace ruvu::desktop
