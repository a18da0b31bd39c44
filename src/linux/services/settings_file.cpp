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

// The file as loaded, with the values that could not be written over it.
Loaded withUnwritten(Loaded loaded, const std::map<std::string, std::string>& unwritten) {
  for (const auto& [key, value] : unwritten) {
    g_key_file_set_value(loaded.file.get(), kGroup, key.c_str(), value.c_str());
  }
  return loaded;
}

// Where a write goes: through a symbolic link to a regular file this user owns (a settings
// file kept elsewhere, linked here), otherwise to the path itself. A link whose target does
// not exist yet (a dotfiles folder not set up or not mounted) is written through when the
// target's folder exists; when it does not, there is nowhere to write (absent), and the
// link is left as it is rather than replaced by a file of its own.
constexpr int kMostLinksFollowed = 16;

std::optional<std::string> writtenPath(const std::string& path) {
  if (!g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK)) return path;
  const std::unique_ptr<char, FreeWith<free>> target(::realpath(path.c_str(), nullptr));
  if (target) {
    struct stat status {};
    if (::lstat(target.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid()) {
      return path;
    }
    return std::string(target.get());
  }
  // A dangling link: follow it (and any link it leads to) to the name that is missing.
  std::string current = path;
  for (int followed = 0; followed < kMostLinksFollowed; ++followed) {
    const GCharPtr next(g_file_read_link(current.c_str(), nullptr));
    if (!next) return std::nullopt;
    std::string resolved = next.get();
    if (!g_path_is_absolute(resolved.c_str())) {
      const GCharPtr folder(g_path_get_dirname(current.c_str()));
      const GCharPtr joined(g_build_filename(folder.get(), resolved.c_str(), nullptr));
      resolved = joined.get();
    }
    if (g_file_test(resolved.c_str(), G_FILE_TEST_IS_SYMLINK)) {
      current = std::move(resolved);
      continue;
    }
    struct stat status {};
    if (::lstat(resolved.c_str(), &status) == 0 || errno != ENOENT) return std::nullopt;
    const GCharPtr folder(g_path_get_dirname(resolved.c_str()));
    if (!g_file_test(folder.get(), G_FILE_TEST_IS_DIR)) return std::nullopt;
    return resolved;
  }
  return std::nullopt;
}

// A name beside `path` for its damaged copy: "<path>.damaged-<UTC time>", with a number
// after it when that name is taken.
std::string asideName(const std::string& path) {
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
  return target;
}

// Writes `data` whole to a new file of a unique name in `folder` and flushes it to the
// disk; the file's path, or absent (and nothing left behind) when any of it fails.
std::optional<std::string> writeNewFile(const std::string& folder, std::string_view data) {
  const GCharPtr name(g_build_filename(folder.c_str(), "settings.ini.XXXXXX", nullptr));
  const int fd = g_mkstemp_full(name.get(), O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  bool written = true;
  while (written && !data.empty()) {
    const ssize_t count = ::write(fd, data.data(), data.size());
    if (count < 0 && errno == EINTR) continue;
    written = count > 0;
    if (written) data.remove_prefix(static_cast<std::size_t>(count));
  }
  written = written && ::fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  if (!written) {
    ::unlink(name.get());
    return std::nullopt;
  }
  return std::string(name.get());
}

// Puts the salvage `data` of a damaged file in its place, keeping the damaged file whole
// beside it. The salvage is written first: on a full disk nothing is moved, and the old
// file, which still gives what the salvage would, stays where it is. Then the old file is
// linked to its new name (renamed where it cannot be linked: another user's file) and the
// salvage renamed over the path. `Moved` when the old file now lies beside the new one.
enum class Replaced { Failed, Written, Moved };

Replaced replaceDamaged(const std::string& path, const std::string& folder, std::string_view data) {
  const auto fresh = writeNewFile(folder, data);
  if (!fresh) return Replaced::Failed;
  const std::string aside = asideName(path);
  bool linked = false;
  bool renamed = false;
  if (::link(path.c_str(), aside.c_str()) == 0) {
    linked = true;
  } else if (::rename(path.c_str(), aside.c_str()) == 0) {
    renamed = true;
  } else if (errno != ENOENT) {
    ::unlink(fresh->c_str());
    return Replaced::Failed;
  }
  if (::rename(fresh->c_str(), path.c_str()) != 0) {
    ::unlink(fresh->c_str());
    if (linked) ::unlink(aside.c_str());
    if (renamed) ::rename(aside.c_str(), path.c_str());
    return Replaced::Failed;
  }
  return linked || renamed ? Replaced::Moved : Replaced::Written;
}

// Writes `loaded` in place of the old file in a single step (a temporary file of a unique
// name, renamed over it), making the folder first; a failure leaves the old file as it was
// and answers false. A damaged file is kept beside its salvage (`setAside` then says so).
bool save(const std::string& path, const Loaded& loaded, bool& setAside) {
  gsize length = 0;
  const GCharPtr data(g_key_file_to_data(loaded.file.get(), &length, nullptr));
  if (!data) return false;
  const GCharPtr folder(g_path_get_dirname(path.c_str()));
  if (g_mkdir_with_parents(folder.get(), 0700) != 0) return false;
  if (loaded.damaged) {
    const Replaced replaced = replaceDamaged(path, folder.get(), {data.get(), length});
    setAside = setAside || replaced == Replaced::Moved;
    return replaced != Replaced::Failed;
  }
  const auto written = writtenPath(path);
  if (!written) return false;
  return g_file_set_contents_full(written->c_str(), data.get(), static_cast<gssize>(length),
                                  G_FILE_SET_CONTENTS_CONSISTENT, 0600, nullptr) != FALSE;
}

}  // namespace

SettingsFile::SettingsFile() : path_(defaultPath()) {}

SettingsFile::SettingsFile(std::string path) : path_(std::move(path)) {}

std::optional<std::string> SettingsFile::stringForKey(const std::string& key) const {
  const Loaded loaded = withUnwritten(load(path_), unwritten_);
  // GKeyFile keeps leading and trailing white space, tabs and line breaks through its own
  // escapes (\s, \t, \n, \r), so the text comes back exactly as it was stored.
  const GCharPtr value(g_key_file_get_string(loaded.file.get(), kGroup, key.c_str(), nullptr));
  if (!value) return std::nullopt;
  return std::string(value.get());
}

bool SettingsFile::boolForKey(const std::string& key) const {
  const Loaded loaded = withUnwritten(load(path_), unwritten_);
  GErrorSlot error;
  const gboolean value =
      g_key_file_get_boolean(loaded.file.get(), kGroup, key.c_str(), error.out());
  return !error && value != FALSE;
}

void SettingsFile::setString(const std::string& key, const std::string& value) {
  const GKeyFilePtr one(g_key_file_new());
  g_key_file_set_string(one.get(), kGroup, key.c_str(), value.c_str());
  const GCharPtr raw(g_key_file_get_value(one.get(), kGroup, key.c_str(), nullptr));
  store(key, raw.get());
}

void SettingsFile::setBool(const std::string& key, bool value) {
  store(key, value ? "true" : "false");
}

void SettingsFile::store(const std::string& key, const std::string& raw) {
  unwritten_.insert_or_assign(key, raw);
  const Loaded loaded = withUnwritten(load(path_), unwritten_);
  if (save(path_, loaded, resetNotice_)) unwritten_.clear();
}

bool SettingsFile::takeResetNotice() {
  return std::exchange(resetNotice_, false);
}

}  // namespace ruvu::desktop
