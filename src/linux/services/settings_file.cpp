#include "linux/services/settings_file.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "ground/identity.h"
#include "linux/glib/glib_ptr.h"

namespace ruvu::desktop {

namespace {

constexpr const char* kGroup = "Settings";

std::string defaultPath() {
  const GCharPtr path(
      g_build_filename(g_get_user_config_dir(), identity::kFolderName, "settings.ini", nullptr));
  return path.get();
}

// An open file descriptor, closed when it goes.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

enum class FileState {
  Missing,   // nothing at the path
  Read,      // a regular file of ours, read whole into the text
  Unusable,  // something else is there: not a regular file, another's, too large, unreadable
};

struct FileText {
  FileState state = FileState::Missing;
  std::string text;
};

// The file's bytes, taken only from a regular file this user owns (a symbolic link is
// followed only to one) of at most kMaxSettingsFileSize bytes. It is opened without
// blocking, so a FIFO in its place never holds start-up.
FileText readSettingsText(const std::string& path) {
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) {
    return {errno == ENOENT ? FileState::Missing : FileState::Unusable, {}};
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
      status.st_size > static_cast<off_t>(SettingsFile::kMaxSettingsFileSize)) {
    return {FileState::Unusable, {}};
  }
  FileText result{FileState::Read, {}};
  // One byte past the limit shows a file that grew after fstat.
  std::string buffer(SettingsFile::kMaxSettingsFileSize + 1, '\0');
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const ssize_t count = ::read(fd.get(), buffer.data() + filled, buffer.size() - filled);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return {FileState::Unusable, {}};
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  if (filled > SettingsFile::kMaxSettingsFileSize) return {FileState::Unusable, {}};
  buffer.resize(filled);
  result.text = std::move(buffer);
  return result;
}

// The keys of [Settings] that still read one line at a time from a file that does not read
// as a whole: each "key=value" line under the group is tried on its own, and the last good
// one of a key wins, as it would in a whole file.
GKeyFilePtr salvage(std::string_view text) {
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
  const FileText read = readSettingsText(path);
  switch (read.state) {
    case FileState::Missing:
      return {GKeyFilePtr(g_key_file_new()), false};
    case FileState::Unusable:
      return {GKeyFilePtr(g_key_file_new()), true};
    case FileState::Read:
      break;
  }
  GKeyFilePtr file(g_key_file_new());
  if (g_key_file_load_from_data(file.get(), read.text.data(), read.text.size(),
                                GKeyFileFlags(G_KEY_FILE_KEEP_COMMENTS), nullptr)) {
    return {std::move(file), false};
  }
  return {salvage(read.text), true};
}

// Moves whatever is at `path` to "<path>.damaged-<UTC time>" (with a number after it when
// that name is taken). False when it could not be moved.
bool moveAside(const std::string& path) {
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
  return ::rename(path.c_str(), target.c_str()) == 0 || errno == ENOENT;
}

// Writes `loaded` in place of the old file in a single step (a temporary file of a unique
// name, renamed over it), making the folder first; a failure leaves the old file as it was.
// A damaged file is moved aside first, and nothing is written when it cannot be.
void save(const std::string& path, const Loaded& loaded) {
  gsize length = 0;
  const GCharPtr data(g_key_file_to_data(loaded.file.get(), &length, nullptr));
  if (!data) return;
  const GCharPtr folder(g_path_get_dirname(path.c_str()));
  if (g_mkdir_with_parents(folder.get(), 0700) != 0) return;
  if (loaded.damaged && !moveAside(path)) return;
  GErrorSlot error;
  g_file_set_contents_full(path.c_str(), data.get(), static_cast<gssize>(length),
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
  save(path_, loaded);
}

void SettingsFile::setBool(const std::string& key, bool value) {
  const Loaded loaded = load(path_);
  g_key_file_set_boolean(loaded.file.get(), kGroup, key.c_str(), value ? TRUE : FALSE);
  save(path_, loaded);
}

}  // namespace ruvu::desktop
