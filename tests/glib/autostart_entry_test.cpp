// The autostart entry: the desktop entry written for a start at login, what counts as
// switched on, and the quoting of the program's path on its Exec line.

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "linux/glib/glib_ptr.h"
#include "linux/services/autostart_entry.h"

namespace {

using ruvu::desktop::AutostartEntry;
using ruvu::desktop::execArgument;
using ruvu::desktop::GCharPtr;
using ruvu::desktop::GKeyFilePtr;

class AutostartFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const GCharPtr made(g_dir_make_tmp("ruvu-autostart-XXXXXX", nullptr));
    ASSERT_TRUE(made);
    root_ = made.get();
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::filesystem::path entryPath() const {
    return root_ / "config" / "autostart" / "com.keldanruvu.Ruvu.desktop";
  }
  void write(const std::string& text) const {
    std::filesystem::create_directories(entryPath().parent_path());
    std::ofstream(entryPath()) << text;
  }

  std::filesystem::path root_;
};

TEST_F(AutostartFolder, RoundTripsAValidEntryThatStartsTheProgramInTheBackground) {
  const AutostartEntry entry(entryPath(), "/opt/ruvu/bin/keldan-ruvu");
  EXPECT_FALSE(entry.enabled());
  ASSERT_TRUE(entry.setEnabled(true)) << "the folder is made as needed";
  EXPECT_TRUE(entry.enabled());

  GKeyFilePtr file(g_key_file_new());
  ASSERT_TRUE(g_key_file_load_from_file(file.get(), entryPath().c_str(), G_KEY_FILE_NONE, nullptr));
  const GCharPtr exec(g_key_file_get_string(file.get(), "Desktop Entry", "Exec", nullptr));
  const GCharPtr type(g_key_file_get_string(file.get(), "Desktop Entry", "Type", nullptr));
  const GCharPtr name(g_key_file_get_string(file.get(), "Desktop Entry", "Name", nullptr));
  ASSERT_TRUE(exec && type && name);
  EXPECT_STREQ(exec.get(), "/opt/ruvu/bin/keldan-ruvu --background");
  EXPECT_STREQ(type.get(), "Application");
  EXPECT_STREQ(name.get(), "KELDAN Ruvu");

  ASSERT_TRUE(entry.setEnabled(false));
  EXPECT_FALSE(std::filesystem::exists(entryPath()));
  EXPECT_FALSE(entry.enabled());
  EXPECT_TRUE(entry.setEnabled(false)) << "removing what is not there is no failure";
}

TEST_F(AutostartFolder, ReadsOnlyAnEntryTheDesktopWouldStart) {
  const struct {
    const char* name;
    const char* text;
    bool enabled;
  } cases[] = {
      {"plain", "[Desktop Entry]\nType=Application\nName=R\nExec=r\n", true},
      {"enabled", "[Desktop Entry]\nType=Application\nExec=r\nX-GNOME-Autostart-enabled=true\n",
       true},
      {"switched off", "[Desktop Entry]\nExec=r\nX-GNOME-Autostart-enabled=false\n", false},
      {"hidden", "[Desktop Entry]\nExec=r\nHidden=true\n", false},
      {"another group only", "[Something Else]\nExec=r\n", false},
      {"not a key file", "<html>\n", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write(c.text);
    EXPECT_EQ(AutostartEntry(entryPath(), "r").enabled(), c.enabled);
  }
}

TEST_F(AutostartFolder, AFolderThatCannotBeMadeFailsTheWrite) {
  std::filesystem::create_directories(root_ / "config");
  std::ofstream(root_ / "config" / "autostart") << "a file where the folder goes";
  const AutostartEntry entry(entryPath(), "r");
  EXPECT_FALSE(entry.setEnabled(true));
  EXPECT_FALSE(entry.enabled());
}

TEST(ExecArgument, QuotesWhatTheExecLineWouldOtherwiseSplitOrExpand) {
  const struct {
    const char* argument;
    const char* quoted;
  } cases[] = {
      {"/usr/bin/keldan-ruvu", "/usr/bin/keldan-ruvu"},
      {"/home/a b/keldan-ruvu", "\"/home/a b/keldan-ruvu\""},
      {"/tmp/$HOME/x", "\"/tmp/\\$HOME/x\""},
      {"/tmp/a\"b", "\"/tmp/a\\\"b\""},
      {"/tmp/back\\slash", "\"/tmp/back\\\\slash\""},
      {"/tmp/`cmd`", "\"/tmp/\\`cmd\\`\""},
      {"/tmp/100%", "\"/tmp/100%%\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(execArgument(c.argument), c.quoted);
  }
}

}  // namespace
