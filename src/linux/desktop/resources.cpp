#include "linux/desktop/resources.h"

#include <glib.h>

#include <array>

#include "linux/glib/glib_ptr.h"

namespace ruvu::desktop {

namespace {

constexpr const char* kIconFile = "keldan-ruvu.svg";

// The folder of the running program's binary ("" when it cannot be read).
std::string programFolder() {
  const GCharPtr binary(g_file_read_link("/proc/self/exe", nullptr));
  if (!binary) return {};
  const GCharPtr folder(g_path_get_dirname(binary.get()));
  return folder.get();
}

std::string iconIn(const std::string& folder, const char* relative) {
  const GCharPtr path(g_build_filename(folder.c_str(), relative, kIconFile, nullptr));
  return path.get();
}

}  // namespace

std::string iconPath() {
  // Installed under any prefix: <prefix>/bin/keldan-ruvu and <prefix>/share/keldan-ruvu/.
  // In a build folder the data sits under share/ beside the binary.
  std::array<std::string, 3> candidates;
  if (const std::string folder = programFolder(); !folder.empty()) {
    candidates[0] = iconIn(folder, "../share/keldan-ruvu");
    candidates[1] = iconIn(folder, "share/keldan-ruvu");
  }
  candidates[2] = iconIn(RUVU_INSTALL_DATA_DIR, ".");
  for (const std::string& candidate : candidates) {
    if (!candidate.empty() && g_file_test(candidate.c_str(), G_FILE_TEST_IS_REGULAR)) {
      return candidate;
    }
  }
  return iconIn(RUVU_SOURCE_DATA_DIR, ".");
}

}  // namespace ruvu::desktop
