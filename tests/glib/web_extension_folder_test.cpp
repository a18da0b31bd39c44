// Where the engine may load the program's web process extension from: only the program's
// own folder (below the build folder's binary, or below the installed prefix), never a
// folder above it, and never one that someone else could have filled.

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "linux/desktop/resources.h"

namespace {

namespace fs = std::filesystem;
using ruvu::desktop::webExtensionFolderFor;

constexpr const char* kExtensionFolder = "lib/keldan-ruvu/web-extensions";

class WebExtensionFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ruvu-extension-XXXXXX";
    ASSERT_NE(g_mkdtemp(pattern), nullptr);
    root_ = fs::canonical(pattern);
    fs::permissions(root_, fs::perms(0755));
  }
  void TearDown() override { fs::remove_all(root_); }

  // A folder with its parents, each writable by its owner only whatever the umask.
  fs::path folder(const fs::path& path) {
    fs::create_directories(path);
    for (fs::path p = path; p != root_ && p.has_parent_path(); p = p.parent_path()) {
      fs::permissions(p, fs::perms(0755));
    }
    return path;
  }
  fs::path file(const fs::path& path) {
    folder(path.parent_path());
    std::ofstream(path) << "module";
    fs::permissions(path, fs::perms(0644));
    return path;
  }
  // A program's binary and its own module below `base`'s folder of extensions.
  fs::path program(const fs::path& binary, const fs::path& base) {
    file(binary);
    file(base / kExtensionFolder / "keldan-ruvu-scripts.so");
    return binary;
  }

  fs::path root_;
};

TEST_F(WebExtensionFolderTest, OnlyTheProgramsOwnFolderIsChosen) {
  const std::string nowhere = "/nonexistent-prefix";
  const std::string nowhereBin = "/nonexistent-prefix/bin";
  // A build folder inside a folder others can write to: what is planted above it is not
  // the program's.
  const fs::path build = root_ / "work" / "build";
  const fs::path built = program(build / "keldan-ruvu", build);
  file(root_ / "work" / kExtensionFolder / "planted.so");
  fs::permissions(root_ / "work", fs::perms(0777));
  const std::string buildModules = (build / kExtensionFolder).string();
  EXPECT_EQ(webExtensionFolderFor(built.string(), build.string(), nowhere, nowhereBin),
            buildModules);
  // The same when the build folder is not known (a copy of it elsewhere).
  EXPECT_EQ(webExtensionFolderFor(built.string(), nowhere, nowhere, nowhereBin), buildModules);

  // A test driver deeper in the build folder takes the build folder's, not one below its
  // own folder nor one above.
  const fs::path driver = file(build / "drivers" / "desktop_probe");
  file(build / "drivers" / kExtensionFolder / "planted.so");
  EXPECT_EQ(webExtensionFolderFor(driver.string(), build.string(), nowhere, nowhereBin),
            buildModules);

  // Installed: the prefix's folder, even with a folder below the binary's own.
  const fs::path prefix = root_ / "prefix";
  const fs::path installed = program(prefix / "bin" / "keldan-ruvu", prefix);
  file(prefix / "bin" / kExtensionFolder / "planted.so");
  EXPECT_EQ(webExtensionFolderFor(installed.string(), build.string(), prefix.string(),
                                  (prefix / "bin").string()),
            (prefix / kExtensionFolder).string());

  // The installed prefix's folder is not taken by a binary elsewhere.
  EXPECT_EQ(
      webExtensionFolderFor(built.string(), nowhere, prefix.string(), (prefix / "bin").string()),
      buildModules);

  // An installed tree unpacked elsewhere: its own prefix's folder, but only while nobody
  // else may write to that prefix.
  const fs::path unpacked = root_ / "scratch" / "usr";
  const fs::path moved = program(unpacked / "bin" / "keldan-ruvu", unpacked);
  EXPECT_EQ(webExtensionFolderFor(moved.string(), build.string(), prefix.string(),
                                  (prefix / "bin").string()),
            (unpacked / kExtensionFolder).string());
  fs::permissions(unpacked, fs::perms(0777));
  EXPECT_EQ(webExtensionFolderFor(moved.string(), build.string(), prefix.string(),
                                  (prefix / "bin").string()),
            "");

  // A binary with no folder of its own has none, whatever lies above it.
  const fs::path lone = file(root_ / "work" / "lone" / "keldan-ruvu");
  EXPECT_EQ(webExtensionFolderFor(lone.string(), build.string(), prefix.string(),
                                  (prefix / "bin").string()),
            "");
}

TEST_F(WebExtensionFolderTest, AFolderSomeoneElseCouldFillIsRefused) {
  const fs::path build = root_ / "build";
  const fs::path modules = build / kExtensionFolder;
  struct Case {
    const char* what;
    std::function<void()> spoil;
  };
  const std::vector<Case> cases = {
      {"the extension folder writable by all", [&] { fs::permissions(modules, fs::perms(0777)); }},
      {"the extension folder writable by its group",
       [&] { fs::permissions(modules, fs::perms(0775)); }},
      {"a folder on the way writable by all",
       [&] { fs::permissions(build / "lib", fs::perms(0777)); }},
      {"the build folder itself writable by all", [&] { fs::permissions(build, fs::perms(0777)); }},
      {"a module writable by all",
       [&] { fs::permissions(modules / "keldan-ruvu-scripts.so", fs::perms(0666)); }},
      {"a link among the modules",
       [&] { fs::create_symlink(root_ / "elsewhere.so", modules / "linked.so"); }},
      {"a link in place of the folder",
       [&] {
         fs::rename(modules, build / "lib" / "real");
         fs::create_symlink(build / "lib" / "real", modules);
       }},
      {"a module of another user",
       [&] {
         const fs::path other = file(modules / "other.so");
         ASSERT_EQ(chown(other.c_str(), 65534, 65534), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "a module of another user" && geteuid() != 0) {
      continue;  // only root can give a file to another user
    }
    fs::remove_all(build);
    const fs::path binary = program(build / "keldan-ruvu", build);
    ASSERT_EQ(
        webExtensionFolderFor(binary.string(), build.string(), "/nonexistent", "/nonexistent/bin"),
        modules.string());
    c.spoil();
    EXPECT_EQ(
        webExtensionFolderFor(binary.string(), build.string(), "/nonexistent", "/nonexistent/bin"),
        "");
  }
}

}  // namespace
