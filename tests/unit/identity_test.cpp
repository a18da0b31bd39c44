#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ground/identity.h"
#include "ground/texts.h"

namespace ruvu {
namespace {

struct DerivationCase {
  std::string_view id;
  std::string_view objectPath;
  std::string_view settingsPath;  // GNOME's per-application notification settings
  std::string_view desktopFile;
};

TEST(Identity, NamesAreDerivedFromTheApplicationId) {
  const DerivationCase cases[] = {
      {"com.keldanruvu.Ruvu", "/com/keldanruvu/Ruvu",
       "/org/gnome/desktop/notifications/application/com-keldanruvu-ruvu/",
       "com.keldanruvu.Ruvu.desktop"},
      // A dash is no character of an object path; the settings path keeps it.
      {"org.example.Help-Desk", "/org/example/Help_Desk",
       "/org/gnome/desktop/notifications/application/org-example-help-desk/",
       "org.example.Help-Desk.desktop"},
      // Underscores stay in the object path and become dashes in the settings path.
      {"io.github.desk_app.Main2", "/io/github/desk_app/Main2",
       "/org/gnome/desktop/notifications/application/io-github-desk-app-main2/",
       "io.github.desk_app.Main2.desktop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(identity::objectPathOf(c.id).view(), c.objectPath);
    EXPECT_EQ(identity::notificationSettingsPathOf(c.id).view(), c.settingsPath);
    EXPECT_EQ(identity::desktopFileOf(c.id).view(), c.desktopFile);
  }
}

TEST(Identity, AnIdTooLongToDeriveIsRefused) {
  const std::string longest(255, 'a');  // the longest id GApplication takes
  EXPECT_EQ(identity::notificationSettingsPathOf(longest).view().size(), 45 + 255 + 1);
  const std::string tooLong(identity::DerivedName::kCapacity, 'a');
  EXPECT_THROW(identity::desktopFileOf(tooLong), std::length_error);
}

// The program's own names, as the desktop, the user's stored settings and the package
// know them: a change of the id or the version shows here.
TEST(Identity, TheProgramsNamesAreThese) {
  const struct {
    const char* what;
    std::string_view actual;
    std::string_view expected;
  } names[] = {
      {"application id", identity::kApplicationId, "com.keldanruvu.Ruvu"},
      {"desktop entry", identity::kDesktopEntry, "com.keldanruvu.Ruvu"},
      {"object path", identity::kObjectPath.c_str(), "/com/keldanruvu/Ruvu"},
      {"notification settings path", identity::kNotificationSettingsPath.c_str(),
       "/org/gnome/desktop/notifications/application/com-keldanruvu-ruvu/"},
      {"desktop file", identity::kDesktopFile.c_str(), "com.keldanruvu.Ruvu.desktop"},
      {"folder and icon name", identity::kFolderName, "keldan-ruvu"},
      {"program name", texts::kProgramName, "KELDAN Ruvu"},
  };
  for (const auto& name : names) EXPECT_EQ(name.actual, name.expected) << name.what;
}

TEST(Identity, TheVersionShowsInTheVersionLineAndTheAboutText) {
  EXPECT_STREQ(identity::kVersion, "0.1.5");
  EXPECT_EQ(texts::versionLine(), "KELDAN Ruvu 0.1.5");
  EXPECT_EQ(texts::aboutText(),
            "Chats and tickets, together.\n\nVersion 0.1.5. Keep the app running in the tray to "
            "receive notifications while your computer is awake and online. Quitting the app "
            "stops checks.");
}

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The desktop entry and the metainfo spell the id (and the newest release) themselves:
// they must name the same program as the code.
TEST(Identity, TheDataFilesNameTheSameProgram) {
  const std::filesystem::path data = std::filesystem::path(RUVU_SOURCE_DIR) / "data";
  const std::string entry = fileText(data / identity::kDesktopFile.view());
  ASSERT_FALSE(entry.empty()) << "no data/" << identity::kDesktopFile.view();
  EXPECT_NE(entry.find("\nStartupWMClass=" + std::string(identity::kApplicationId) + "\n"),
            std::string::npos);
  EXPECT_NE(entry.find("\nIcon=" + std::string(identity::kFolderName) + "\n"), std::string::npos);

  const std::string metainfo =
      fileText(data / (std::string(identity::kApplicationId) + ".metainfo.xml"));
  ASSERT_FALSE(metainfo.empty());
  EXPECT_NE(metainfo.find("<id>" + std::string(identity::kApplicationId) + "</id>"),
            std::string::npos);
  EXPECT_NE(metainfo.find(">" + std::string(identity::kDesktopFile.view()) + "</launchable>"),
            std::string::npos);
  // The releases are listed newest first.
  const auto newest = metainfo.find("<release ");
  ASSERT_NE(newest, std::string::npos);
  EXPECT_EQ(metainfo.find("<release version=\"" + std::string(identity::kVersion) + "\""), newest);
}

}  // namespace
}  // namespace ruvu
