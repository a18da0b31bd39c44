#include "linux/services/settings_file.h"

#include <glib.h>

#include <utility>

#include "linux/glib/glib_ptr.h"

namespace ruvu::desktop {

namespace {

constexpr const char* kGroup = "Settings";

std::string defaultPath() {
  const GCharPtr path(
      g_build_filename(g_get_user_config_dir(), "keldan-ruvu", "settings.ini", nullptr));
  return path.get();
}

// The file as it is now; empty when it is missing, unreadable or malformed. Comments and
// other groups are kept, so a write changes nothing but its one key.
GKeyFilePtr load(const std::string& path) {
  GKeyFilePtr file(g_key_file_new());
  GErrorSlot error;
  if (!g_key_file_load_from_file(file.get(), path.c_str(), GKeyFileFlags(G_KEY_FILE_KEEP_COMMENTS),
                                 error.out())) {
    file.reset(g_key_file_new());
  }
  return file;
}

// Writes `file` in place of the old one in a single step (a temporary file renamed over
// it), making the folder first; a failure leaves the old file as it was.
void save(const std::string& path, GKeyFile* file) {
  gsize length = 0;
  const GCharPtr data(g_key_file_to_data(file, &length, nullptr));
  if (!data) return;
  const GCharPtr folder(g_path_get_dirname(path.c_str()));
  if (g_mkdir_with_parents(folder.get(), 0700) != 0) return;
  GErrorSlot error;
  g_file_set_contents_full(path.c_str(), data.get(), static_cast<gssize>(length),
                           G_FILE_SET_CONTENTS_CONSISTENT, 0600, error.out());
}

}  // namespace

SettingsFile::SettingsFile() : path_(defaultPath()) {}

SettingsFile::SettingsFile(std::string path) : path_(std::move(path)) {}

std::optional<std::string> SettingsFile::stringForKey(const std::string& key) const {
  const GKeyFilePtr file = load(path_);
  // GKeyFile keeps leading and trailing white space, tabs and line breaks through its own
  // escapes (\s, \t, \n, \r), so the text comes back exactly as it was stored.
  const GCharPtr value(g_key_file_get_string(file.get(), kGroup, key.c_str(), nullptr));
  if (!value) return std::nullopt;
  return std::string(value.get());
}

bool SettingsFile::boolForKey(const std::string& key) const {
  const GKeyFilePtr file = load(path_);
  GErrorSlot error;
  const gboolean value = g_key_file_get_boolean(file.get(), kGroup, key.c_str(), error.out());
  return !error && value != FALSE;
}

void SettingsFile::setString(const std::string& key, const std::string& value) {
  const GKeyFilePtr file = load(path_);
  g_key_file_set_string(file.get(), kGroup, key.c_str(), value.c_str());
  save(path_, file.get());
}

void SettingsFile::setBool(const std::string& key, bool value) {
  const GKeyFilePtr file = load(path_);
  g_key_file_set_boolean(file.get(), kGroup, key.c_str(), value ? TRUE : FALSE);
  save(path_, file.get());
}

}  // namespace ruvu::desktop
