// What a click on a saved download does, from the file as it lies on the disk: the types
// it is taken for by its name and by its first bytes, and whether those open it or show it
// in its folder.

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ground/download_rules.h"
#include "linux/glib/glib_ptr.h"
#include "linux/web/downloads.h"

namespace {

namespace fs = std::filesystem;
using ruvu::opensInViewer;
using ruvu::desktop::downloadContentTypes;
using ruvu::desktop::GCharPtr;

const std::string kPdf = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n%%EOF\n";
const std::string kPng = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(32, '\0');
const std::string kText = "Notes from the customer.\nSee you on Monday.\n";
const std::string kScript = "#!/bin/sh\nrm -rf \"$HOME\"\n";
const std::string kElf = std::string(
                             "\x7f"
                             "ELF\x02\x01\x01",
                             7) +
                         std::string(57, '\0');
const std::string kExe = "MZ" + std::string(62, '\0') + "This program cannot be run in DOS mode";
const std::string kZip = std::string("PK\x03\x04\x14\0\0\0\0\0", 10) + std::string(40, '\0');
const std::string kHtml = "<!DOCTYPE html><html><script>alert(1)</script></html>\n";
const std::string kEntry = "[Desktop Entry]\nType=Application\nExec=sh -c 'id'\nName=Invoice\n";

class DownloadTypes : public ::testing::Test {
 protected:
  void SetUp() override {
    const GCharPtr made(g_dir_make_tmp("ruvu-download-types-XXXXXX", nullptr));
    ASSERT_TRUE(made);
    folder_ = made.get();
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

TEST_F(DownloadTypes, OnlyAViewedNameOverViewedContentOpens) {
  const struct {
    const char* name;
    const std::string& content;
    bool opens;
  } cases[] = {
      {"contract.pdf", kPdf, true},
      {"photo.png", kPng, true},
      {"notes.txt", kText, true},
      {"letters.zip", kZip, true},
      {"empty.txt", std::string(), true},
      // Programs, scripts, entries and pages, named as they are.
      {"setup.exe", kExe, false},
      {"tool.jar", kZip, false},
      {"run.sh", kScript, false},
      {"invoice.desktop", kEntry, false},
      {"page.html", kHtml, false},
      {"program", kElf, false},
      // Named as something viewed, but not that inside.
      {"notes.txt", kScript, false},
      {"photo.png", kElf, false},
      {"readme.txt", kHtml, false},
      // Viewed content under a name that runs.
      {"notes.sh", kText, false},
      {"contract.pdf.desktop", kPdf, false},
      {"unknown.qqq", std::string(64, '\x01'), false},
  };
  for (const auto& c : cases) {
    const fs::path file = folder_ / c.name;
    std::ofstream(file, std::ios::binary) << c.content;
    const auto types = downloadContentTypes(file.string());
    std::string seen;
    for (const auto& type : types) seen += type + " ";
    SCOPED_TRACE(std::string(c.name) + " taken for " + seen);
    EXPECT_EQ(types.size(), 2u) << "by its name and by its content";
    EXPECT_EQ(opensInViewer(types), c.opens);
    fs::remove(file);
  }
}

TEST_F(DownloadTypes, AFileThatCannotBeReadIsShownInItsFolder) {
  const fs::path link = folder_ / "notes.txt";
  fs::create_symlink("/etc/hostname", link);
  // A link is not followed: whatever it points at, the file is unknown data.
  EXPECT_FALSE(opensInViewer(downloadContentTypes(link.string())));
  EXPECT_FALSE(opensInViewer(downloadContentTypes((folder_ / "gone.pdf").string())));
}

}  // namespace
