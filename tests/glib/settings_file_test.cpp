// The settings key file against what may be found at its path: a stray line, a FIFO, a
// folder, a device, a huge file, links, and two writers at once.

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "linux/glib/glib_ptr.h"
#include "linux/services/settings_file.h"

namespace {

namespace fs = std::filesystem;
using ruvu::desktop::SettingsFile;

// Reads the bytes untranslated, so tests can compare the result with the text they wrote. A path
// that cannot be opened gives an empty string, the same as an empty file.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Truncates what is there and follows a link. The temporary stream closes at the end of the
// statement, so the text is in the file before the caller's next line runs.
void write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Matches the name's prefix alone, directly inside `folder`, and opens nothing. The order of a
// directory listing is unspecified, so callers check that there is exactly one copy before they
// look at the first.
std::vector<fs::path> damagedCopies(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with("settings.ini.damaged-")) {
      found.push_back(entry.path());
    }
  }
  return found;
}

// Every file under `folder`, links included, by name.
std::vector<std::string> names(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    found.push_back(entry.path().filename().string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// While it lives, no file of this process can grow past one byte: every write of data
// fails (EFBIG) as it would on a full disk, while links, renames and removals still work.
class FullDisk {
 public:
  FullDisk() {
    signal_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit tight = saved_;
    tight.rlim_cur = 1;
    setrlimit(RLIMIT_FSIZE, &tight);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;
  ~FullDisk() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, signal_);
  }

 private:
  rlimit saved_{};
  void (*signal_)(int) = nullptr;
};

// Gives each test a new folder of its own. `path_` names a file that does not exist until the test
// or the store makes it, and copies set aside are looked for in the same folder.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // g_mkdtemp writes the real name over the XXXXXX, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/ruvu-settings-XXXXXX";
    ASSERT_NE(g_mkdtemp(pattern), nullptr);
    folder_ = pattern;
    path_ = folder_ / "settings.ini";
  }
  // remove_all deletes links themselves and not what they point to, so a test's link to a device
  // is harmless here.
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
  fs::path path_;
};

TEST_F(SettingsFileTest, AStrayLineKeepsEveryKeyThatStillReadsAndTheFileIsMovedAsideBeforeAWrite) {
  // Two kinds of damage: a line without `=`, and a group header without its closing bracket. The
  // key below that header shows whether it still ends [Settings].
  const std::string damaged =
      "[Settings]\n"
      "serviceURL=https://desk.example.org\n"
      "this line is no key\n"
      "notificationsEnabled=true\n"
      "[Other\n"
      "cloudRelease015=true\n";
  write(path_, damaged);
  SettingsFile settings(path_.string());

  EXPECT_EQ(settings.stringForKey("serviceURL"), "https://desk.example.org");
  EXPECT_TRUE(settings.boolForKey("notificationsEnabled"));
  // Lines under a group that is not [Settings] are not taken for its keys.
  EXPECT_FALSE(settings.boolForKey("cloudRelease015"));
  EXPECT_TRUE(damagedCopies(folder_).empty()) << "reading alone moved the file";

  settings.setBool("cloudRelease015", true);

  const auto copies = damagedCopies(folder_);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(contents(copies[0]), damaged);
  EXPECT_EQ(settings.stringForKey("serviceURL"), "https://desk.example.org");
  EXPECT_TRUE(settings.boolForKey("notificationsEnabled"));
  EXPECT_TRUE(settings.boolForKey("cloudRelease015"));
  // The new file reads as a whole: a second write moves nothing more aside.
  settings.setBool("notificationsEnabled", false);
  // Had the stray line been carried into the new file, this write would have set that file aside
  // too and the count would be 2.
  EXPECT_EQ(damagedCopies(folder_).size(), 1u);
  EXPECT_EQ(settings.stringForKey("serviceURL"), "https://desk.example.org");
}

TEST_F(SettingsFileTest, ASecondDamageInTheSameSecondKeepsBothCopies) {
  // Opened before the file exists, and the file is then replaced twice from outside. The checks
  // hold only if each setBool looks at what is on disk at that moment.
  SettingsFile settings(path_.string());
  write(path_, "[Settings]\nserviceURL=https://one.example\nbroken\n");
  settings.setBool("notificationsEnabled", true);
  write(path_, "[Settings]\nserviceURL=https://two.example\nbroken\n");
  settings.setBool("notificationsEnabled", true);
  // A second copy that took the first one's name would replace it and leave a count of 1.
  EXPECT_EQ(damagedCopies(folder_).size(), 2u);
  EXPECT_EQ(settings.stringForKey("serviceURL"), "https://two.example");
}

TEST_F(SettingsFileTest, AWellFormedFileKeepsItsCommentsAndIsNotMovedAside) {
  write(path_, "# mine\n[Settings]\nserviceURL=https://desk.example.org\n[Other]\nx=1\n");
  SettingsFile settings(path_.string());
  settings.setBool("notificationsEnabled", true);
  const std::string text = contents(path_);
  EXPECT_NE(text.find("# mine"), std::string::npos) << text;
  EXPECT_NE(text.find("[Other]"), std::string::npos) << text;
  EXPECT_TRUE(damagedCopies(folder_).empty());
  EXPECT_EQ(settings.stringForKey("serviceURL"), "https://desk.example.org");
}

TEST_F(SettingsFileTest, AFifoInPlaceOfTheFileReadsAsNoKeysWithoutBlocking) {
  ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
  SettingsFile settings(path_.string());
  // A blocking open of a FIFO with no writer would never return.
  EXPECT_EQ(settings.stringForKey("serviceURL"), std::nullopt);
  settings.setString("serviceURL", "https://desk.example.org");
  EXPECT_TRUE(fs::is_regular_file(path_));
  EXPECT_EQ(settings.stringForKey("serviceURL"), "https://desk.example.org");
  // Only names are counted. Reading a set-aside FIFO through contents() would block, as nothing
  // writes to it.
  EXPECT_EQ(damagedCopies(folder_).size(), 1u);
}

TEST_F(SettingsFileTest, WhatIsNotAnOwnRegularFileOfAtMost64KiBReadsAsNoKeys) {
  const std::string good = "[Settings]\nserviceURL=https://desk.example.org\n";
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
  };
  // /dev/zero has no end and reports a size of 0, so a size check alone would let it through. The
  // last row starts with a good key and the link itself is tiny, so only the target's size can
  // rule it out.
  const std::vector<Case> cases = {
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
      {"a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
      {"a link to a file over 64 KiB",
       [&](const fs::path& p) {
         write(p.string() + ".big",
               good + "# " + std::string(SettingsFile::kMaxSettingsFileSize, 'x') + "\n");
         fs::create_symlink(p.string() + ".big", p);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the row before; a path that is not there is no error on the first pass.
    fs::remove_all(path_);
    c.make(path_);
    EXPECT_EQ(SettingsFile(path_.string()).stringForKey("serviceURL"), std::nullopt);
  }
}

TEST_F(SettingsFileTest, AFileOfExactly64KiBIsRead) {
  std::string text = "[Settings]\nserviceURL=https://desk.example.org\n# ";
  // The prefix is 49 bytes, so with a limit of 65536 this adds 65486 `x` and a newline: 49 + 65486
  // + 1 = 65536. The limit itself is still accepted.
  text += std::string(SettingsFile::kMaxSettingsFileSize - text.size() - 1, 'x') + "\n";
  ASSERT_EQ(text.size(), SettingsFile::kMaxSettingsFileSize);
  write(path_, text);
  EXPECT_EQ(SettingsFile(path_.string()).stringForKey("serviceURL"), "https://desk.example.org");
}

TEST_F(SettingsFileTest, ASymbolicLinkIsFollowedToARegularFileOfTheUsers) {
  const fs::path target = folder_ / "elsewhere.ini";
  write(target, "[Settings]\nserviceURL=https://desk.example.org\n");
  fs::create_symlink(target, path_);
  EXPECT_EQ(SettingsFile(path_.string()).stringForKey("serviceURL"), "https://desk.example.org");
}

TEST_F(SettingsFileTest, ALinkToAFileOfAnotherUserReadsAsNoKeys) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  const fs::path target = folder_ / "elsewhere.ini";
  write(target, "[Settings]\nserviceURL=https://attacker.example\n");
  ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
  fs::create_symlink(target, path_);
  // Stricter than for a foreign file lying at the path itself, whose address is salvaged in the
  // test below: through a link nothing is taken.
  EXPECT_EQ(SettingsFile(path_.string()).stringForKey("serviceURL"), std::nullopt);
}

// A file too large, or left by a run as another user (root), is set aside at the first
// write, but the desk's address and the notification switch in its first 64 KiB survive;
// nothing else of it is taken, and the store says once that it was reset.
TEST_F(SettingsFileTest, AnOversizedOrForeignFileKeepsOnlyTheDeskAndTheSwitch) {
  // zoomLevel is here to be dropped: it is well formed and within the limit, yet must not be
  // salvaged.
  const std::string head =
      "[Settings]\nserviceURL=https://self-hosted.example\nnotificationsEnabled=true\n"
      "zoomLevel=1.5\ncloudRelease015=true\n";
  struct Case {
    const char* what;
    std::string text;
    bool foreign;
  };
  // In the last row the address starts after 11 + 2 + 65536 + 1 = 65550 bytes if the limit is
  // 65536, so it lies wholly outside the part that is read. The foreign row is small, so its owner
  // alone makes it fail.
  const std::vector<Case> cases = {
      {"over 64 KiB", head + "# " + std::string(SettingsFile::kMaxSettingsFileSize, 'x') + "\n",
       false},
      {"another user's", head, true},
      // Keys past the first 64 KiB are not read.
      {"its address past 64 KiB",
       "[Settings]\n# " + std::string(SettingsFile::kMaxSettingsFileSize, 'x') +
           "\nserviceURL=https://late.example\n",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only root can give a file to another user; elsewhere that row cannot be set up.
    if (c.foreign && geteuid() != 0) continue;
    // Removes the copy left by the row before, so the count of one below belongs to this row.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    write(path_, c.text);
    if (c.foreign) {
      ASSERT_EQ(chown(path_.c_str(), 65534, 65534), 0);
    }
    // Compares with the row's name, so renaming that row means changing this text as well.
    const bool salvaged = std::string(c.what) != "its address past 64 KiB";

    SettingsFile settings(path_.string());
    EXPECT_EQ(settings.stringForKey("serviceURL"),
              salvaged ? std::optional<std::string>("https://self-hosted.example") : std::nullopt);
    EXPECT_EQ(settings.boolForKey("notificationsEnabled"), salvaged);
    EXPECT_EQ(settings.stringForKey("zoomLevel"), std::nullopt) << "only the desk and the switch";
    EXPECT_FALSE(settings.takeResetNotice()) << "nothing is set aside before a write";

    EXPECT_EQ(settings.boolForKey("cloudRelease015"), salvaged) << "the address's settled mark";
    settings.setBool("cloudRelease015", true);
    EXPECT_TRUE(settings.takeResetNotice());
    EXPECT_FALSE(settings.takeResetNotice()) << "said once";
    ASSERT_EQ(damagedCopies(folder_).size(), 1u);
    EXPECT_EQ(contents(damagedCopies(folder_)[0]), c.text) << "the old file is kept whole";
    struct stat status {};
    ASSERT_EQ(stat(path_.c_str(), &status), 0);
    // Rewriting a foreign file in place would keep its owner; this shows that a new file took its
    // place.
    EXPECT_EQ(status.st_uid, geteuid());
    // A new store has only the disk to go by, so the salvaged address must have been written out
    // and not just held in memory.
    EXPECT_EQ(SettingsFile(path_.string()).stringForKey("serviceURL"),
              salvaged ? std::optional<std::string>("https://self-hosted.example") : std::nullopt);
    EXPECT_TRUE(SettingsFile(path_.string()).boolForKey("cloudRelease015"));
  }
}

TEST_F(SettingsFileTest, AWriteGoesThroughALinkToTheUsersOwnRegularFile) {
  const fs::path target = folder_ / "dotfiles" / "ruvu.ini";
  fs::create_directories(target.parent_path());
  write(target, "# kept in my dotfiles\n[Settings]\nserviceURL=https://desk.example.org\n");
  fs::create_symlink(target, path_);
  SettingsFile settings(path_.string());
  settings.setBool("notificationsEnabled", true);
  // Renaming a new file over `path_` would replace the link and leave the target with its old
  // text.
  EXPECT_TRUE(fs::is_symlink(path_)) << "the link stays";
  EXPECT_NE(contents(target).find("notificationsEnabled=true"), std::string::npos);
  EXPECT_NE(contents(target).find("# kept in my dotfiles"), std::string::npos);
  EXPECT_TRUE(damagedCopies(folder_).empty());
  EXPECT_FALSE(settings.takeResetNotice());
}

TEST_F(SettingsFileTest, TwoWritersAtOnceNeverLeaveATornFile) {
  // Seeds the key the reader looks for. Without it, a pass before the first write would count as
  // torn.
  SettingsFile(path_.string()).setString("serviceURL", "https://desk.example.org");
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!stop) {
      const std::string text = contents(path_);
      const ruvu::desktop::GKeyFilePtr file(g_key_file_new());
      if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE,
                                     nullptr) ||
          !g_key_file_has_key(file.get(), "Settings", "serviceURL", nullptr)) {
        // Counts a missing, empty or cut-off file alike. The total is checked on the main thread
        // once all the threads have ended.
        ++torn;
      }
    }
  });
  // Each writer has its own store, so the two share nothing but the file. The values grow from 200
  // to 499 characters, so the file's length keeps changing, and neither writer sets serviceURL:
  // each has to carry it over.
  auto writer = [&](const std::string& key) {
    SettingsFile settings(path_.string());
    for (int i = 0; i < 300; ++i) settings.setString(key, std::string(200 + i, 'a'));
  };
  std::thread first(writer, "first");
  std::thread second(writer, "second");
  first.join();
  second.join();
  // Set only after both writers are done, so the reader runs alongside them to the end. It must be
  // joined before `torn` is read and the captured locals go away.
  stop = true;
  reader.join();
  EXPECT_EQ(torn, 0);
  EXPECT_TRUE(damagedCopies(folder_).empty());
  EXPECT_EQ(SettingsFile(path_.string()).stringForKey("serviceURL"), "https://desk.example.org");
}

// A damaged or oversized file on a full disk: the salvage cannot be written, so the old
// file stays where it is (and still gives the desk's address at the next start), nothing
// half-written is left beside it, and the value asked for holds for this run. Once the
// disk has room, the next write sets the old file aside with every value written.
TEST_F(SettingsFileTest, ADamagedFileOnAFullDiskStaysWhereItIsUntilItsSalvageIsWritten) {
  const std::string address = "serviceURL=https://self-hosted.example\n";
  struct Case {
    const char* what;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"a stray line", "[Settings]\n" + address + "this line is no key\n"},
      {"over 64 KiB", "[Settings]\n" + address + "# " +
                          std::string(SettingsFile::kMaxSettingsFileSize, 'x') + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    write(path_, c.text);
    SettingsFile settings(path_.string());
    {
      const FullDisk full;
      settings.setBool("cloudRelease015", true);
      settings.setBool("notificationsEnabled", true);
    }
    EXPECT_EQ(contents(path_), c.text) << "the old file is where it was";
    EXPECT_EQ(names(folder_), std::vector<std::string>{"settings.ini"}) << "nothing beside it";
    EXPECT_FALSE(settings.takeResetNotice());
    EXPECT_TRUE(settings.boolForKey("notificationsEnabled")) << "kept for this run";
    EXPECT_EQ(SettingsFile(path_.string()).stringForKey("serviceURL"),
              "https://self-hosted.example")
        << "the next start still finds the desk";

    settings.setString("zoomLevel", "1.25");
    EXPECT_TRUE(settings.takeResetNotice());
    ASSERT_EQ(damagedCopies(folder_).size(), 1u);
    EXPECT_EQ(contents(damagedCopies(folder_)[0]), c.text);
    const SettingsFile reread(path_.string());
    EXPECT_EQ(reread.stringForKey("serviceURL"), "https://self-hosted.example");
    EXPECT_TRUE(reread.boolForKey("cloudRelease015")) << "the unwritten values came along";
    EXPECT_TRUE(reread.boolForKey("notificationsEnabled"));
    EXPECT_EQ(reread.stringForKey("zoomLevel"), "1.25");
  }
}

// A whole file on a full disk keeps its old contents; the new value holds for this run and
// is written with the next write that lands.
TEST_F(SettingsFileTest, AValueThatCannotBeWrittenHoldsForTheRunAndIsWrittenLater) {
  write(path_, "[Settings]\nserviceURL=https://desk.example.org\n");
  SettingsFile settings(path_.string());
  {
    const FullDisk full;
    settings.setString("serviceURL", "https://other.example.org");
  }
  EXPECT_EQ(settings.stringForKey("serviceURL"), "https://other.example.org");
  EXPECT_EQ(SettingsFile(path_.string()).stringForKey("serviceURL"), "https://desk.example.org");
  EXPECT_EQ(names(folder_), std::vector<std::string>{"settings.ini"});
  settings.setBool("notificationsEnabled", true);
  EXPECT_EQ(SettingsFile(path_.string()).stringForKey("serviceURL"), "https://other.example.org");
  EXPECT_TRUE(SettingsFile(path_.string()).boolForKey("notificationsEnabled"));
}

// A link whose target does not exist yet (dotfiles not set up, or on a disk not mounted) is
// never replaced: written through when the target's folder is there, otherwise left alone
// with the values kept for this run, and written through once the folder appears.
TEST_F(SettingsFileTest, ALinkToAFileNotThereYetIsKept) {
  struct Case {
    const char* what;
    bool folderThere;
    bool relative;
  };
  const std::vector<Case> cases = {
      {"its folder there", true, false},
      {"its folder there, a relative link", true, true},
      {"its folder not mounted", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    const fs::path dotfiles = folder_ / "dotfiles";
    const fs::path target = dotfiles / "ruvu.ini";
    if (c.folderThere) fs::create_directories(dotfiles);
    const fs::path linked = c.relative ? fs::path("dotfiles/ruvu.ini") : target;
    fs::create_symlink(linked, path_);

    SettingsFile settings(path_.string());
    EXPECT_EQ(settings.stringForKey("serviceURL"), std::nullopt);
    settings.setString("serviceURL", "https://desk.example.org");
    settings.setBool("cloudRelease015", true);

    ASSERT_TRUE(fs::is_symlink(path_)) << "the link stays";
    EXPECT_EQ(fs::read_symlink(path_), linked);
    EXPECT_EQ(settings.stringForKey("serviceURL"), "https://desk.example.org");
    EXPECT_FALSE(settings.takeResetNotice());
    if (c.folderThere) {
      EXPECT_NE(contents(target).find("serviceURL=https://desk.example.org"), std::string::npos);
      EXPECT_NE(contents(target).find("cloudRelease015=true"), std::string::npos);
      continue;
    }
    EXPECT_FALSE(fs::exists(dotfiles)) << "no folder is made where the disk would be mounted";
    EXPECT_EQ(names(folder_), std::vector<std::string>{"settings.ini"});

    fs::create_directories(dotfiles);  // mounted again
    settings.setBool("notificationsEnabled", true);
    ASSERT_TRUE(fs::is_symlink(path_));
    const SettingsFile reread(path_.string());
    EXPECT_EQ(reread.stringForKey("serviceURL"), "https://desk.example.org");
    EXPECT_TRUE(reread.boolForKey("cloudRelease015"));
    EXPECT_TRUE(reread.boolForKey("notificationsEnabled"));
  }
}

}  // namespace
