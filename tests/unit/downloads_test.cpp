#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ground/download_rules.h"
#include "ground/settings.h"
#include "support/controller_fixture.h"

namespace ruvu::fake {
namespace {

struct DownloadCase {
  std::string name;
  std::optional<std::string> url;
  bool userGesture;
  bool allowed;
};

class Downloads : public ControllerTest {
 protected:
  const platform::NotificationRequest& posted(std::size_t index) const {
    return fake.notifications.added.at(index).request;
  }
};

TEST_F(Downloads, OnlyTheUsersOwnDownloadsFromTheDeskGoAhead) {
  const std::vector<DownloadCase> cases = {
      {"a click on the desk", "http://127.0.0.1:8080/app/files/a.pdf", true, true},
      {"the desk's root", "http://127.0.0.1:8080/report.csv", true, true},
      {"the page's script alone", "http://127.0.0.1:8080/app/files/a.pdf", false, false},
      {"another port", "http://127.0.0.1:8081/app/files/a.pdf", true, false},
      {"another host name for it", "http://localhost:8080/app/files/a.pdf", true, false},
      {"another scheme", "https://127.0.0.1:8080/app/files/a.pdf", true, false},
      {"a data address", "data:text/plain,hello", true, false},
      {"a blob of another origin", "blob:http://evil.example/1", true, false},
      {"no address", std::nullopt, true, false},
  };
  startOnLocalDesk();
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(app->mayDownload({.url = row.url, .userGesture = row.userGesture}), row.allowed);
  }
}

// What a click on "Downloaded <name>" does, by the types the file was taken for (its
// name's, then its content's).
TEST_F(Downloads, ABannerOpensOnlyViewedTypesAndShowsAnythingElseInItsFolder) {
  struct Case {
    const char* name;
    std::vector<std::string> types;
    bool opens;
  };
  const std::vector<Case> cases = {
      {"report.pdf", {"application/pdf", "application/pdf"}, true},
      {"photo.jpg", {"image/jpeg", "image/jpeg"}, true},
      {"notes.txt", {"text/plain", "text/plain"}, true},
      {"call.ogg", {"audio/ogg", "audio/ogg"}, true},
      {"clip.mp4", {"video/mp4", "video/mp4"}, true},
      {"letters.zip", {"application/zip", "application/zip"}, true},
      {"sheet.xlsx",
       {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "application/zip"},
       true},
      {"empty.txt", {"text/plain", "application/x-zerosize"}, true},
      {"setup.exe", {"application/x-ms-dos-executable", "application/x-ms-dos-executable"}, false},
      {"tool.jar", {"application/x-java-archive", "application/zip"}, false},
      {"launch.desktop", {"application/x-desktop", "text/plain"}, false},
      {"run.sh", {"application/x-shellscript", "text/plain"}, false},
      {"page.html", {"text/html", "text/html"}, false},
      {"drawing.svg", {"image/svg+xml", "image/svg+xml"}, false},
      {"installer.deb", {"application/vnd.debian.binary-package", "application/x-archive"}, false},
      // A viewed name over content that runs, and the other way round.
      {"notes.txt", {"text/plain", "application/x-shellscript"}, false},
      {"photo.jpg", {"image/jpeg", "application/x-executable"}, false},
      {"blob", {"application/octet-stream", "application/octet-stream"}, false},
      {"nothing known", {}, false},
      {"a family alone", {"image/", "image/"}, false},
  };
  startOnLocalDesk();
  std::uint64_t id = 0;
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.types.size()));
    const std::string path = "/home/agent/Downloads/" + std::string(row.name);
    fake.workspace.openedFiles.clear();
    fake.workspace.revealedFiles.clear();
    app->downloadFinished(++id, row.name, path, row.types);
    const auto& banner = fake.notifications.added.back().request;
    EXPECT_EQ(banner.content.title, "Downloaded \u2068" + std::string(row.name) + "\u2069" +
                                        (row.opens ? "" : " · shown in its folder"));
    EXPECT_EQ(banner.content.body,
              row.opens ? "Click to open it." : "Click to show it in its folder.");

    window().orderOut();
    app->didReceiveNotificationResponse(banner.content.userInfo);
    fake.runLoop.drain();
    EXPECT_EQ(fake.workspace.openedFiles,
              row.opens ? std::vector<std::string>{path} : std::vector<std::string>{});
    EXPECT_EQ(fake.workspace.revealedFiles,
              row.opens ? std::vector<std::string>{} : std::vector<std::string>{path});
    EXPECT_FALSE(window().visible) << "the file is handed to the desktop, not the window";
  }
}

TEST_F(Downloads, OneBannerFollowsADownloadFromItsProgressToItsEnd) {
  startOnLocalDesk();
  app->downloadProgress(
      {.id = 4, .fileName = "contract.pdf", .received = 0, .expected = 6 * 1024 * 1024});
  app->downloadProgress(
      {.id = 4, .fileName = "contract.pdf", .received = 1048576, .expected = 6 * 1024 * 1024});
  app->downloadProgress({.id = 5, .fileName = "stream.bin", .received = 2500000});
  app->downloadFailed(4, "contract.pdf");
  app->downloadFinished(5, "stream.bin", "/d/stream.bin", {"application/octet-stream"});
  ASSERT_EQ(fake.notifications.added.size(), 5U);

  EXPECT_EQ(posted(0).content.title, "Downloading \u2068contract.pdf\u2069");
  EXPECT_EQ(posted(0).content.body, "0 bytes of 6.3 MB");
  EXPECT_EQ(posted(1).content.body, "1.0 MB of 6.3 MB");
  EXPECT_EQ(posted(2).content.body, "2.5 MB so far");
  EXPECT_EQ(posted(3).content.title, "Download failed: \u2068contract.pdf\u2069");
  EXPECT_TRUE(posted(3).content.userInfo.empty()) << "a failed download has nothing to open";
  EXPECT_EQ(posted(4).content.title, "Downloaded \u2068stream.bin\u2069 · shown in its folder");

  // One identifier per download, replaced at each step; another download has its own.
  EXPECT_EQ(posted(0).identifier, posted(1).identifier);
  EXPECT_EQ(posted(0).identifier, posted(3).identifier);
  EXPECT_EQ(posted(2).identifier, posted(4).identifier);
  EXPECT_NE(posted(0).identifier, posted(2).identifier);

  // Progress moves on quietly; the end of a download sounds as any banner does.
  app->downloadProgress({.id = 6, .fileName = "big.iso", .received = 10});
  const auto progress = fake.notifications.added.back().request.identifier;
  EXPECT_EQ(app->willPresentNotification(progress) & platform::options::kSound, 0U);
  EXPECT_NE(app->willPresentNotification(progress) & platform::options::kBanner, 0U);
  app->downloadFailed(6, "big.iso");
  EXPECT_NE(app->willPresentNotification(progress) & platform::options::kSound, 0U);

  // A click on a progress banner opens nothing.
  app->didReceiveNotificationResponse(posted(0).content.userInfo);
  fake.runLoop.drain();
  EXPECT_TRUE(fake.workspace.openedFiles.empty());
  EXPECT_TRUE(fake.workspace.revealedFiles.empty());
}

// A file's name in a banner is cleaned and bounded as a desk's text is, and keeps its
// extension in sight.
TEST(DownloadTitle, NamesAreCleanedAndBoundedWithTheirExtensionInSight) {
  const std::string padded = "invoice" + std::string(150, ' ') + ".pdf.exe";
  const std::string longStem = std::string(300, 'a') + ".exe";
  struct Case {
    const char* name;
    std::string fileName;
    std::string title;
  };
  const std::vector<Case> cases = {
      {"plain", "notes.txt", "Downloaded \u2068notes.txt\u2069"},
      {"blank run padding the real extension", padded, "Downloaded \u2068invoice .pdf.exe\u2069"},
      {"line and paragraph separators", "a\u2028b\u2029c\nd.txt",
       "Downloaded \u2068a b c d.txt\u2069"},
      {"tabs and no-break spaces", "a\t\t\u00A0 b.txt", "Downloaded \u2068a b.txt\u2069"},
      {"right-to-left override", "\u202Efdp.exe", "Downloaded \u2068fdp.exe\u2069"},
      {"isolates and marks", "\u2066x\u2069\u200F.pdf", "Downloaded \u2068x.pdf\u2069"},
      {"invalid UTF-8", "a\xff.txt", "Downloaded \u2068a\uFFFD.txt\u2069"},
      {"blanks at the ends", "  report.pdf  ", "Downloaded \u2068report.pdf\u2069"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(downloadTitle(texts::kDownloaded, row.fileName), row.title);
  }

  // 200 code points in all: the text around the name, FSI and PDI, and what is kept of the name.
  const std::string title = downloadTitle(texts::kDownloadedShownInFolder, longStem);
  EXPECT_TRUE(title.ends_with("a\u2026.exe\u2069 · shown in its folder")) << title;
  const auto codePoints = std::count_if(title.begin(), title.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  });
  EXPECT_EQ(codePoints, 200);
}

TEST(DownloadSizeLimit, ASettingInMebibytesElseTwoGibibytes) {
  struct Case {
    std::optional<std::string> stored;
    std::uint64_t limit;
  };
  constexpr std::uint64_t kTwoGiB = std::uint64_t{2} << 30;
  const std::vector<Case> cases = {
      {std::nullopt, kTwoGiB},
      {"100", 100ULL << 20},
      {"1", 1ULL << 20},
      {"0", kTwoGiB},
      {"-5", kTwoGiB},
      {"1e3", kTwoGiB},
      {"12 MB", kTwoGiB},
      {"", kTwoGiB},
      {"99999999999999999999", kTwoGiB},
      {"1099511627776", 1ULL << 60},
      {"1099511627777", kTwoGiB},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.stored.value_or("absent"));
    CallLog log;
    FakeSettings settings(log);
    if (row.stored) settings.values["downloadLimitMiB"] = *row.stored;
    EXPECT_EQ(downloadSizeLimit(settings), row.limit);
  }
}

}  // namespace
}  // namespace ruvu::fake
