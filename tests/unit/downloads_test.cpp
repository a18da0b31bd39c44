#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/controller_fixture.h"

namespace ruvu::fake {
namespace {

struct DownloadCase {
  std::string name;
  std::optional<std::string> url;
  bool userGesture;
  bool allowed;
};

class Downloads : public ControllerTest {};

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

TEST_F(Downloads, ASavedFileIsAnnouncedAndItsBannerOpensIt) {
  startOnLocalDesk();
  app->downloadFinished("notes (1).txt", "/home/agent/Downloads/notes (1).txt");
  app->downloadFailed("broken.zip");
  ASSERT_EQ(fake.notifications.added.size(), 2U);
  const auto& saved = fake.notifications.added[0].request;
  const auto& failed = fake.notifications.added[1].request;
  EXPECT_EQ(saved.content.title, "Downloaded notes (1).txt");
  EXPECT_EQ(failed.content.title, "Download failed: broken.zip");
  EXPECT_NE(saved.identifier, failed.identifier) << "a second banner replaces no other";
  EXPECT_TRUE(failed.content.userInfo.empty()) << "a failed download has nothing to open";

  window().orderOut();
  const auto loads = web().loads.size();
  app->didReceiveNotificationResponse(saved.content.userInfo);
  fake.runLoop.drain();
  EXPECT_EQ(fake.workspace.openedFiles,
            std::vector<std::string>{"/home/agent/Downloads/notes (1).txt"});
  EXPECT_FALSE(window().visible) << "the file opens in its own application";
  EXPECT_EQ(web().loads.size(), loads);

  app->didReceiveNotificationResponse(failed.content.userInfo);
  fake.runLoop.drain();
  EXPECT_EQ(fake.workspace.openedFiles.size(), 1U);
}

}  // namespace
}  // namespace ruvu::fake
