// The autostart entry: the desktop entry written for a start at login, what counts as
// switched on, and the quoting of the program's path on its Exec line.

#include <glib.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <string>

#include "linux/glib/glib_ptr.h"
#include "linux/services/autostart_entry.h"

namespace {

using ruvu::desktop::AutostartEntry;
using ruvu::desktop::execArgument;
using ruvu::desktop::GCharPtr;
using ruvu::desktop::GKeyFilePtr;

// Each test gets a temporary folder of its own. The entry lies in config/autostart below it, and
// SetUp makes neither of those two folders, so a test decides whether they exist, are missing or
// are blocked by something else.
class AutostartFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const GCharPtr made(g_dir_make_tmp("ruvu-autostart-XXXXXX", nullptr));
    ASSERT_TRUE(made);
    // Copies the path, since the GLib string is freed when SetUp returns.
    root_ = made.get();
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::filesystem::path entryPath() const {
    return root_ / "config" / "autostart" / "com.keldanruvu.Ruvu.desktop";
  }
  // Replaces what an earlier call wrote. The stream is a temporary that closes at the end of its
  // statement, so the text is on the disk before the caller reads it.
  void write(const std::string& text) const {
    std::filesystem::create_directories(entryPath().parent_path());
    std::ofstream(entryPath()) << text;
  }

  std::filesystem::path root_;
};

// One entry object is asked throughout, and its answer follows the file: false before the write,
// true after it, false once the file is gone.
TEST_F(AutostartFolder, RoundTripsAValidEntryThatStartsTheProgramInTheBackground) {
  const AutostartEntry entry(entryPath(), "/opt/ruvu/bin/keldan-ruvu");
  EXPECT_FALSE(entry.enabled());
  ASSERT_TRUE(entry.setEnabled(true)) << "the folder is made as needed";
  EXPECT_TRUE(entry.enabled());

  // Reads the file with GLib's own parser and not through AutostartEntry, so a mistake made alike
  // in writing and reading would still show.
  GKeyFilePtr file(g_key_file_new());
  ASSERT_TRUE(g_key_file_load_from_file(file.get(), entryPath().c_str(), G_KEY_FILE_NONE, nullptr));
  const GCharPtr exec(g_key_file_get_string(file.get(), "Desktop Entry", "Exec", nullptr));
  const GCharPtr type(g_key_file_get_string(file.get(), "Desktop Entry", "Type", nullptr));
  const GCharPtr name(g_key_file_get_string(file.get(), "Desktop Entry", "Name", nullptr));
  // A missing key gives a null string, so the test stops here before the comparisons below.
  ASSERT_TRUE(exec && type && name);
  EXPECT_STREQ(exec.get(), "/opt/ruvu/bin/keldan-ruvu --background");
  EXPECT_STREQ(type.get(), "Application");
  EXPECT_STREQ(name.get(), "KELDAN Ruvu");

  // Switching off deletes the file; it does not leave an entry marked as disabled.
  ASSERT_TRUE(entry.setEnabled(false));
  EXPECT_FALSE(std::filesystem::exists(entryPath()));
  EXPECT_FALSE(entry.enabled());
  EXPECT_TRUE(entry.setEnabled(false)) << "removing what is not there is no failure";
}

// The key X-GNOME-Autostart-enabled may be absent, as in "plain", and the entry still counts as
// on; only a value of false, or Hidden=true, turns a valid entry off.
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
  // A regular file takes the folder's name, so making the folder fails whatever rights the test
  // runs with; permission bits would not stop root.
  std::ofstream(root_ / "config" / "autostart") << "a file where the folder goes";
  const AutostartEntry entry(entryPath(), "r");
  EXPECT_FALSE(entry.setEnabled(true));
  EXPECT_FALSE(entry.enabled());
}

// What is at the entry's path never holds start-up: it is read without blocking, only from
// a regular file of at most 64 KiB, and anything else reads as no entry.
TEST_F(AutostartFolder, AFifoAFolderOrAHugeFileReadsAsNoEntryWithoutBlocking) {
  // Valid by itself, so that the oversized case can fail only by its size: these 40 bytes, "# "
  // and 65536 times x make 65578 bytes, 42 over the limit, and the padding is just a comment line.
  const std::string good = "[Desktop Entry]\nType=Application\nExec=r\n";
  const struct {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
  } cases[] = {
      {"a FIFO", [](const auto& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
      {"a folder", [](const auto& p) { std::filesystem::create_directory(p); }},
      {"a device", [](const auto& p) { std::filesystem::create_symlink("/dev/zero", p); }},
      {"a file over 64 KiB",
       [&](const auto& p) { std::ofstream(p) << good << "# " << std::string(64 * 1024, 'x'); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the case before left, of whatever kind. A symbolic link is removed itself and
    // not followed, so /dev/zero stays untouched.
    std::filesystem::remove_all(entryPath());
    std::filesystem::create_directories(entryPath().parent_path());
    c.make(entryPath());
    // A blocking open of the FIFO would never return: the read runs aside, and a result
    // must come while the FIFO still has no writer.
    auto read =
        std::async(std::launch::async, [&] { return AutostartEntry(entryPath(), "r").enabled(); });
    ASSERT_EQ(read.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_FALSE(read.get());
  }
  // An entry of exactly the right kind still reads.
  std::filesystem::remove_all(entryPath());
  // The same text without its padding is accepted, which shows that the rejections above did not
  // come from the text.
  write(good);
  EXPECT_TRUE(AutostartEntry(entryPath(), "r").enabled());
}

// Linux adds " (deleted)" to the path of a running program whose file was replaced or removed. The
// suffix is dropped before the path is compared with the installed one: a match gives the bare
// name, another path is kept while its file exists, and otherwise the bare name is the fallback.
TEST(AutostartProgram, TheInstalledProgramByNameAndNeverADeletedPath) {
  const std::optional<std::string> installed = "/usr/bin/keldan-ruvu";
  const struct {
    const char* name;
    std::string running;
    std::optional<std::string> installed;
    bool fileExists;
    std::string program;
  } cases[] = {
      {"the installed program", "/usr/bin/keldan-ruvu", installed, true, "keldan-ruvu"},
      {"the installed program, upgraded while it ran", "/usr/bin/keldan-ruvu (deleted)", installed,
       true, "keldan-ruvu"},
      {"a build folder's program", "/home/a/ruvu/build/keldan-ruvu", installed, true,
       "/home/a/ruvu/build/keldan-ruvu"},
      {"nothing installed", "/opt/ruvu/keldan-ruvu", std::nullopt, true, "/opt/ruvu/keldan-ruvu"},
      {"a rebuilt program", "/home/a/build/keldan-ruvu (deleted)", std::nullopt, true,
       "/home/a/build/keldan-ruvu"},
      {"a removed program", "/home/a/build/keldan-ruvu (deleted)", std::nullopt, false,
       "keldan-ruvu"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ruvu::desktop::autostartProgram(c.running, c.installed, c.fileExists), c.program);
  }
}

// A plain path stays bare. One with a space or a special character is put in double quotes, with a
// backslash before $, ", ` and \, and % is doubled because it starts a field code on an Exec line:
// /tmp/100% becomes "/tmp/100%%". An empty argument becomes a pair of quotes, or it would vanish
// from the line.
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
