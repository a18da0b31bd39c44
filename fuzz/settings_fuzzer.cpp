// The settings file reader on arbitrary file contents: every key reads without crashing,
// and a write over a damaged file keeps the file readable.

#include <glib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "linux/glib/glib_ptr.h"
#include "linux/services/settings_file.h"

namespace {

// One folder for the whole run, removed by the operating system's temporary-file cleanup.
const std::string& folder() {
  static const std::string made = [] {
    ruvu::desktop::GCharPtr path(g_dir_make_tmp("ruvu-settings-fuzz-XXXXXX", nullptr));
    if (!path) __builtin_trap();
    return std::string(path.get());
  }();
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = folder() + "/settings.ini";
  if (!g_file_set_contents(path.c_str(), reinterpret_cast<const char*>(data),
                           static_cast<gssize>(size), nullptr)) {
    return 0;
  }
  ruvu::desktop::SettingsFile settings(path);
  for (const char* key : {"serviceURL", "notificationsEnabled", "cloudRelease015", ""}) {
    static_cast<void>(settings.stringForKey(key));
    static_cast<void>(settings.boolForKey(key));
  }
  settings.setBool("notificationsEnabled", true);
  if (!settings.boolForKey("notificationsEnabled")) __builtin_trap();

  // Whatever the write moved aside goes, so the folder holds one run's files at a time.
  ruvu::desktop::GDirPtr dir(g_dir_open(folder().c_str(), 0, nullptr));
  while (const char* name = dir ? g_dir_read_name(dir.get()) : nullptr) {
    const std::string entry = folder() + "/" + name;
    std::remove(entry.c_str());
  }
  return 0;
}
