#include "linux/services/settings_file.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>

#include "ground/identity.h"
#include "ground/settings.h"
#include "linux/glib/glib_ptr.h"
#include "linux/services/own_file.h"

namespace ruvu::desktop {

namespace {

constexpr const char* kGroup = "Settings";

std::string defaultPath() {
  const GCharPtr path(
      g_build_filename(g_get_user_config_dir(), identity::kFolderName, "settings.ini", nullptr));
  return path.get();
}

// The keys of [Settings] that still read one line at a time from a file that does not read
// as a whole: each "key=value" line under the group is tried on its own, and the last good
// one of a key wins, as it would in a whole file.
// Of a file not ours or too large, only what the desk needs survives: its address, with
// the mark that it was settled (else a loopback desk would be moved to the cloud address
// at once), and the notification switch.
constexpr std::array<std::string_view, 3> kKeysKeptFromForeignFiles = {
    kServiceURLKey, kMigrationMarkerKey, kNotificationsEnabledKey};

GKeyFilePtr salvage(std::string_view text, bool onlyTheDesk = false) {
  GKeyFilePtr kept(g_key_file_new());
  bool inGroup = false;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with('[')) {
      inGroup = line == "[Settings]";
      continue;
    }
    if (!inGroup || line.find('=') == std::string_view::npos) continue;
    std::string single = "[Settings]\n";
    single.append(line);
    single.push_back('\n');
    GKeyFilePtr one(g_key_file_new());
    if (!g_key_file_load_from_data(one.get(), single.data(), single.size(), G_KEY_FILE_NONE,
                                   nullptr)) {
      continue;
    }
    gsize count = 0;
    const GStrvPtr keys(g_key_file_get_keys(one.get(), kGroup, &count, nullptr));
    for (gsize i = 0; i < count; ++i) {
      if (onlyTheDesk &&
          std::find(kKeysKeptFromForeignFiles.begin(), kKeysKeptFromForeignFiles.end(),
                    std::string_view(keys.get()[i])) == kKeysKeptFromForeignFiles.end()) {
        continue;
      }
      const GCharPtr value(g_key_file_get_value(one.get(), kGroup, keys.get()[i], nullptr));
      if (value) g_key_file_set_value(kept.get(), kGroup, keys.get()[i], value.get());
    }
  }
  return kept;
}

struct Loaded {
  GKeyFilePtr file;
  // Something is at the path that did not read as a whole; it is moved aside before the
  // first write, so that nothing of it is lost.
  bool damaged = false;
};

// The file as it is now. Comments and other groups are kept, so a write changes nothing
// but its one key; of a damaged file, the [Settings] keys that still read line by line.
Loaded load(const std::string& path) {
  const OwnFileText read = readOwnFile(path, SettingsFile::kMaxSettingsFileSize);
  switch (read.state) {
    case OwnFileText::State::Missing:
      return {GKeyFilePtr(g_key_file_new()), false};
    case OwnFileText::State::Unusable:
      // A regular file at the path that is another user's (left by a run as root) or too
      // large: its first part may still say which desk this is. Through a link, another's
      // file gives nothing.
      if (g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK)) {
        return {GKeyFilePtr(g_key_file_new()), true};
      }
      return {salvage(read.text, true), true};
    case OwnFileText::State::Read:
      break;
  }
  GKeyFilePtr file(g_key_file_new());
  if (g_key_file_load_from_data(file.get(), read.text.data(), read.text.size(),
                                GKeyFileFlags(G_KEY_FILE_KEEP_COMMENTS), nullptr)) {
    return {std::move(file), false};
  }
  return {salvage(read.text), true};
}

// Where a write goes: through a symbolic link to a regular file this user owns (a settings
// file kept elsewhere, linked here), otherwise to the path itself.
std::string writtenPath(const std::string& path) {
  if (!g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK)) return path;
  const std::unique_ptr<char, FreeWith<free>> target(::realpath(path.c_str(), nullptr));
  struct stat status {};
  if (!target || ::lstat(target.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_uid != ::geteuid()) {
    return path;
  }
  return target.get();
}

enum class MovedAside { Nothing, Moved, Failed };

// Moves whatever is at `path` to "<path>.damaged-<UTC time>" (with a number after it when
// that name is taken).
MovedAside moveAside(const std::string& path) {
  const auto now =
      std::unique_ptr<GDateTime, FreeWith<g_date_time_unref>>(g_date_time_new_now_utc());
  const GCharPtr stamp(g_date_time_format(now.get(), "%Y%m%dT%H%M%SZ"));
  const std::string base = path + ".damaged-" + (stamp ? stamp.get() : "unknown");
  std::string target = base;
  for (int n = 1; g_file_test(target.c_str(), G_FILE_TEST_EXISTS) ||
                  g_file_test(target.c_str(), G_FILE_TEST_IS_SYMLINK);
       ++n) {
    target = base + "-" + std::to_string(n);
  }
  if (::rename(path.c_str(), target.c_str()) == 0) return MovedAside::Moved;
  return errno == ENOENT ? MovedAside::Nothing : MovedAside::Failed;
}

// Writes `loaded` in place of the old file in a single step (a temporary file of a unique
// name, renamed over it), making the folder first; a failure leaves the old file as it was.
// A damaged file is moved aside first (`setAside` then says so), and nothing is written
// when it cannot be.
void save(const std::string& path, const Loaded& loaded, bool& setAside) {
  gsize length = 0;
  const GCharPtr data(g_key_file_to_data(loaded.file.get(), &length, nullptr));
  if (!data) return;
  const GCharPtr folder(g_path_get_dirname(path.c_str()));
  if (g_mkdir_with_parents(folder.get(), 0700) != 0) return;
  std::string written = path;
  if (loaded.damaged) {
    const MovedAside moved = moveAside(path);
    if (moved == MovedAside::Failed) return;
    setAside = setAside || moved == MovedAside::Moved;
  } else {
    written = writtenPath(path);
  }
  GErrorSlot error;
  g_file_set_contents_full(written.c_str(), data.get(), static_cast<gssize>(length),
                           G_FILE_SET_CONTENTS_CONSISTENT, 0600, error.out());
}

}  // namespace

SettingsFile::SettingsFile() : path_(defaultPath()) {}

SettingsFile::SettingsFile(std::string path) : path_(std::move(path)) {}

std::optional<std::string> SettingsFile::stringForKey(const std::string& key) const {
  const Loaded loaded = load(path_);
  // GKeyFile keeps leading and trailing white space, tabs and line breaks through its own
  // escapes (\s, \t, \n, \r), so the text comes back exactly as it was stored.
  const GCharPtr value(g_key_file_get_string(loaded.file.get(), kGroup, key.c_str(), nullptr));
  if (!value) return std::nullopt;
  return std::string(value.get());
}

bool SettingsFile::boolForKey(const std::string& key) const {
  const Loaded loaded = load(path_);
  GErrorSlot error;
  const gboolean value =
      g_key_file_get_boolean(loaded.file.get(), kGroup, key.c_str(), error.out());
  return !error && value != FALSE;
}

void SettingsFile::setString(const std::string& key, const std::string& value) {
  const Loaded loaded = load(path_);
  g_key_file_set_string(loaded.file.get(), kGroup, key.c_str(), value.c_str());
  save(path_, loaded, resetNotice_);
}

void SettingsFile::setBool(const std::string& key, bool value) {
  const Loaded loaded = load(path_);
  g_key_file_set_boolean(loaded.file.get(), kGroup, key.c_str(), value ? TRUE : FALSE);
  save(path_, loaded, resetNotice_);
}

bool SettingsFile::takeResetNotice() {
  return std::exchange(resetNotice_, false);
}

}  // namespace ruvu::desktop
