/*
 * Checks how a suggested download name becomes a plain file name, how an overlong one is cut and
 * how a number is added to it.
 */
#include "linux/web/download_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ruvu::desktop {
namespace {

struct NameCase {
  std::string suggested;
  std::string saved;
};

// "../../.bashrc" loses its folders, then its leading dot; "folder/" has nothing after the slash
// and becomes "download". Control characters and marks that change text direction are removed from
// inside the name.
TEST(DownloadNames, KeepOnlyASafeBaseName) {
  const std::vector<NameCase> cases = {
      {"report.pdf", "report.pdf"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"..\\..\\Windows\\win.ini", "win.ini"},
      {"folder/", "download"},
      {".hidden", "hidden"},
      {" . .profile", "profile"},
      {"..", "download"},
      {"", "download"},
      {"line\nbreak\t.txt", "linebreak.txt"},
      {"bell\x07\x7f.txt", "bell.txt"},
      {"name with blanks.txt  ", "name with blanks.txt"},
      {"Ünïcödé ✓.txt", "Ünïcödé ✓.txt"},
      // Shown right to left, "invoice\u202Efdp.exe" reads "invoiceexe.pdf".
      {"invoice\u202Efdp.exe", "invoicefdp.exe"},
      {"a\u2066b\u2069\u200E\u200F\u061Cc\u202A\u202B\u202C\u202D.txt", "abc.txt"},
      {"\u2067", "download"},
      // Neighbours of those characters stay.
      {"\u2010\u2065\u206A\u2030.txt", "\u2010\u2065\u206A\u2030.txt"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(safeFileName(row.suggested), row.saved) << "suggested: " << row.suggested;
  }
}

TEST(DownloadNames, ALongNameKeepsItsExtensionAndWholeCharacters) {
  const std::string longName = std::string(300, 'a') + ".pdf";
  const auto saved = safeFileName(longName);
  // The 304-byte name is cut before ".pdf", so it fills the limit exactly.
  EXPECT_EQ(saved.size(), kLongestFileName);
  EXPECT_TRUE(saved.ends_with("a.pdf"));

  // Two-byte characters: the cut falls between characters, never inside one.
  std::string wide;
  for (int i = 0; i < 150; ++i) wide += "é";
  const auto cut = safeFileName("x" + wide);
  EXPECT_LE(cut.size(), kLongestFileName);
  // The "x" takes one byte and each "é" two, so a name of whole characters has an odd size. That
  // is also why the check above allows a size below the limit.
  EXPECT_EQ((cut.size() - 1) % 2, 0U) << "a character was cut in half";
}

// Number 0 leaves the name as it is. The number goes before the last dot, or at the end when there
// is none.
TEST(DownloadNames, NumberedNamesGoBeforeTheExtension) {
  EXPECT_EQ(numberedFileName("report.pdf", 0), "report.pdf");
  EXPECT_EQ(numberedFileName("report.pdf", 1), "report (1).pdf");
  EXPECT_EQ(numberedFileName("report.pdf", 12), "report (12).pdf");
  EXPECT_EQ(numberedFileName("archive.tar.gz", 1), "archive.tar (1).gz");
  EXPECT_EQ(numberedFileName("README", 2), "README (2)");
}

}  // namespace
}  // namespace ruvu::desktop
