#include "linux/services/autostart_entry.h"

#include <glib.h>

#include <string_view>
#include <system_error>
#include <utility>

#include "ground/identity.h"
#include "ground/texts.h"
#include "linux/glib/glib_ptr.h"

namespace ruvu::desktop {
namespace {

constexpr const char* kGroup = G_KEY_FILE_DESKTOP_GROUP;

std::filesystem::path userEntryPath() {
  return std::filesystem::path(g_get_user_config_dir()) / "autostart" /
         identity::kDesktopFile.view();
}

// The running program's own file, so that the entry starts what the user has run.
std::string runningProgram() {
  const GCharPtr own(g_file_read_link("/proc/self/exe", nullptr));
  if (own) return own.get();
  return identity::kFolderName;
}

}  // namespace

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

AutostartEntry::AutostartEntry() : AutostartEntry(userEntryPath(), runningProgram()) {}

AutostartEntry::AutostartEntry(std::filesystem::path file, std::string program)
    : file_(std::move(file)), program_(std::move(program)) {}

bool AutostartEntry::enabled() const {
  GKeyFilePtr entry(g_key_file_new());
  if (g_key_file_load_from_file(entry.get(), file_.c_str(), G_KEY_FILE_NONE, nullptr) == FALSE) {
    return false;
  }
  if (g_key_file_has_group(entry.get(), kGroup) == FALSE) return false;
  if (g_key_file_get_boolean(entry.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_HIDDEN, nullptr)) {
    return false;
  }
  GErrorSlot missing;
  const gboolean on =
      g_key_file_get_boolean(entry.get(), kGroup, "X-GNOME-Autostart-enabled", missing.out());
  return missing || on != FALSE;
}

bool AutostartEntry::setEnabled(bool on) const {
  std::error_code error;
  if (!on) {
    std::filesystem::remove(file_, error);
    return !error && !std::filesystem::exists(file_, error);
  }
  std::filesystem::create_directories(file_.parent_path(), error);
  if (error) return false;

  GKeyFilePtr entry(g_key_file_new());
  g_key_file_set_string(entry.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_TYPE,
                        G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
  g_key_file_set_string(entry.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_NAME, texts::kProgramName);
  g_key_file_set_string(entry.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_COMMENT,
                        texts::kAutostartComment.c_str());
  g_key_file_set_string(entry.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_EXEC,
                        (execArgument(program_) + " --background").c_str());
  g_key_file_set_string(entry.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_ICON, identity::kFolderName);
  g_key_file_set_boolean(entry.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_TERMINAL, FALSE);
  g_key_file_set_boolean(entry.get(), kGroup, "X-GNOME-Autostart-enabled", TRUE);
  return g_key_file_save_to_file(entry.get(), file_.c_str(), nullptr) != FALSE;
}

}  // namespace ruvu::desktop
