// Whether the web view is told to paint without hardware acceleration: only where the
// machine's GL can only be a software one. The device folder is a small fixture of the
// test's own.

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "linux/glib/glib_ptr.h"
#include "linux/web/web_view_tuning.h"

namespace {

using ruvu::desktop::GCharPtr;
using ruvu::desktop::onlySoftwareGl;

// A scratch folder standing in for /dev/dri, with empty files of the given names.
class DeviceFolder {
 public:
  explicit DeviceFolder(const std::vector<std::string>& names)
      : path_(g_dir_make_tmp("ruvu-dri-XXXXXX", nullptr)) {
    for (const auto& name : names) {
      const GCharPtr file(g_build_filename(path_.get(), name.c_str(), nullptr));
      g_file_set_contents(file.get(), "", 0, nullptr);
    }
    names_ = names;
  }
  DeviceFolder(const DeviceFolder&) = delete;
  DeviceFolder& operator=(const DeviceFolder&) = delete;
  ~DeviceFolder() {
    for (const auto& name : names_) {
      const GCharPtr file(g_build_filename(path_.get(), name.c_str(), nullptr));
      g_remove(file.get());
    }
    g_rmdir(path_.get());
  }
  std::string path() const { return path_.get(); }

 private:
  GCharPtr path_;
  std::vector<std::string> names_;
};

// Sets LIBGL_ALWAYS_SOFTWARE (or unsets it, for nullopt) for the length of a case.
class SoftwareVariable {
 public:
  explicit SoftwareVariable(const std::optional<std::string>& value) {
    if (const char* old = g_getenv(kName)) saved_ = old;
    if (value) {
      g_setenv(kName, value->c_str(), TRUE);
    } else {
      g_unsetenv(kName);
    }
  }
  SoftwareVariable(const SoftwareVariable&) = delete;
  SoftwareVariable& operator=(const SoftwareVariable&) = delete;
  ~SoftwareVariable() {
    if (saved_) {
      g_setenv(kName, saved_->c_str(), TRUE);
    } else {
      g_unsetenv(kName);
    }
  }

 private:
  static constexpr const char* kName = "LIBGL_ALWAYS_SOFTWARE";
  std::optional<std::string> saved_;
};

struct GlCase {
  const char* name;
  std::vector<std::string> devices;
  std::optional<std::string> alwaysSoftware;
  bool softwareOnly;
};

TEST(WebViewTuning, HardwareAccelerationIsLeftOnOnlyWhereAGpuRenderNodeIsUsable) {
  const std::vector<GlCase> cases = {
      {"a GPU's render and card nodes", {"card0", "renderD128"}, std::nullopt, false},
      {"a second GPU's render node only", {"renderD129"}, std::nullopt, false},
      {"a card node without a render node", {"card0"}, std::nullopt, true},
      {"no device at all", {}, std::nullopt, true},
      {"Mesa told to render in software", {"renderD128"}, "1", true},
      {"Mesa's software switch set to 0", {"renderD128"}, "0", false},
      {"Mesa's software switch set to false", {"renderD128"}, "false", false},
      {"Mesa's software switch set but empty", {"renderD128"}, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DeviceFolder folder(c.devices);
    const SoftwareVariable variable(c.alwaysSoftware);
    EXPECT_EQ(onlySoftwareGl(folder.path()), c.softwareOnly);
  }
}

TEST(WebViewTuning, AMissingDeviceFolderMeansSoftwareGl) {
  const SoftwareVariable variable(std::nullopt);
  EXPECT_TRUE(onlySoftwareGl("/nonexistent/ruvu-test/dri"));
}

}  // namespace
