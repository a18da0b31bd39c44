#include "linux/desktop/resources.h"

#include <glib.h>

#include "linux/glib/glib_ptr.h"

namespace ruvu::desktop {

namespace {

constexpr const char* kIconFile = "keldan-ruvu.svg";

}  // namespace

std::string iconPath() {
  const GCharPtr installed(g_build_filename(RUVU_INSTALL_DATA_DIR, kIconFile, nullptr));
  if (g_file_test(installed.get(), G_FILE_TEST_IS_REGULAR)) return installed.get();
  const GCharPtr source(g_build_filename(RUVU_SOURCE_DATA_DIR, kIconFile, nullptr));
  return source.get();
}

}  // namespace ruvu::desktop
