/*
 * Tests the zoom level first through the plain functions that read, write and step it, then
 * through the View menu and the stored setting of a running controller. The level is stored as
 * text: start-up reads it and applies it to the page, and a menu choice steps from the present
 * level, applies the result and stores it again. Levels are held between 0.3 and 3.0, and text
 * that is not a level counts as the actual size, 1.0.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/controller_fixture.h"
#include "window/zoom.h"

namespace ruvu::fake {
namespace {

struct ReadCase {
  std::string stored;
  std::optional<double> level;  // absent: the text is not a zoom level
};

TEST(ZoomLevelText, ReadsOneNumberHeldToTheRange) {
  // A number out of range is held to the nearer end, so -4 gives 0.3 and 12 gives 3.0, while text
  // that isn't wholly one finite number gives no level. Standard number parsers accept "nan" and
  // "inf", so those need refusing on their own.
  const std::vector<ReadCase> cases = {
      {"1.25", 1.25},
      {" 2 ", 2.0},
      {"0.3", 0.3},
      {"3", 3.0},
      {"0.1", 0.3},
      {"-4", 0.3},
      {"12", 3.0},
      {"1e400", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"1.5x", std::nullopt},
      {"1,5", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
      {"large", std::nullopt},
      {"1 2", std::nullopt},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE("stored \"" + row.stored + "\"");
    EXPECT_EQ(parsedZoomLevel(row.stored), row.level);
  }
}

TEST(ZoomLevelText, WritesTheShortestTextThatReadsBack) {
  for (const double level : {0.3, 0.67, 1.0, 1.1, 1.25, 2.5, 3.0}) {
    // Compared exactly, without a tolerance: storing a level and reading it back must not shift
    // it.
    EXPECT_EQ(parsedZoomLevel(zoomLevelText(level)), level) << zoomLevelText(level);
  }
  EXPECT_EQ(zoomLevelText(1.0), "1");
  EXPECT_EQ(zoomLevelText(1.25), "1.25");
}

TEST(ZoomSteps, StepFromAnyLevelAndStopAtTheEnds) {
  EXPECT_EQ(zoomedIn(1.0), 1.1);
  EXPECT_EQ(zoomedOut(1.0), 0.9);
  EXPECT_EQ(zoomedIn(1.17), 1.25) << "a level between steps goes to the next step up";
  EXPECT_EQ(zoomedOut(1.17), 1.1);
  EXPECT_EQ(zoomedIn(1.1000000001), 1.25) << "a level read back a hair off is its step";
  EXPECT_EQ(zoomedIn(3.0), 3.0);
  EXPECT_EQ(zoomedOut(0.3), 0.3);
}

class Zoom : public ControllerTest {
 protected:
  FakeMenu& viewMenu() const { return fake.application.fakeMainMenu().submenuTitled("View"); }
  std::optional<std::string> storedLevel() const {
    const auto it = fake.settings.values.find("zoomLevel");
    if (it == fake.settings.values.end()) return std::nullopt;
    // Throws if the setting holds another type, so the tests also fix that the level is stored as
    // a string.
    return std::get<std::string>(it->second);
  }
};

TEST_F(Zoom, MenuStepsTheLevelAndKeepsIt) {
  start();
  EXPECT_TRUE(web().zoomLevels.empty()) << "the actual size needs no call";
  EXPECT_EQ(storedLevel(), std::nullopt) << "nothing is written unasked";

  viewMenu().itemTitled("Zoom In").choose();
  viewMenu().itemTitled("Zoom In").choose();
  // The full list shows one call for each choice: 1.0 to 1.1, then 1.1 to 1.25.
  EXPECT_EQ(web().zoomLevels, (std::vector<double>{1.1, 1.25}));
  EXPECT_EQ(storedLevel(), "1.25");

  viewMenu().itemTitled("Zoom Out").choose();
  EXPECT_EQ(web().zoomLevels.back(), 1.1);
  EXPECT_EQ(storedLevel(), "1.1");

  viewMenu().itemTitled("Actual Size").choose();
  EXPECT_EQ(web().zoomLevels.back(), 1.0);
  EXPECT_EQ(storedLevel(), "1");
}

TEST_F(Zoom, StopsAtTheEndsOfTheRange) {
  fake.settings.values = {{"zoomLevel", std::string("2.5")}};
  start();
  // The level must reach 3.0 within three choices and stay there if any are left over.
  for (int i = 0; i < 3; ++i) viewMenu().itemTitled("Zoom In").choose();
  EXPECT_EQ(web().zoomLevels.back(), 3.0);
  EXPECT_EQ(storedLevel(), "3");

  viewMenu().itemTitled("Actual Size").choose();
  for (int i = 0; i < 20; ++i) viewMenu().itemTitled("Zoom Out").choose();
  EXPECT_EQ(web().zoomLevels.back(), 0.3);
}

struct StartCase {
  std::string stored;
  std::optional<double> applied;  // absent: the page keeps the engine's actual size
};

TEST(ZoomAtStart, AppliesTheStoredLevelToTheNewPage) {
  // "0" is a number and is held to 0.3. "1" and "huge" both expect no call, the first because the
  // page already has that size, the second because it is no level.
  const std::vector<StartCase> cases = {
      {"1.5", 1.5},           {"9", 3.0},         {"0", 0.3}, {"1", std::nullopt},
      {"huge", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE("stored \"" + row.stored + "\"");
    ControllerHarness harness;
    harness.fake.settings.values = {{"zoomLevel", row.stored}};
    harness.start();
    // A reference, not a copy, so the check after Zoom In sees the level that choice adds.
    const auto& levels = harness.web().zoomLevels;
    if (row.applied) {
      EXPECT_EQ(levels, std::vector<double>{*row.applied});
    } else {
      EXPECT_TRUE(levels.empty());
    }
    // A bad stored value counts as the actual size: Zoom In goes one step up from there.
    harness.fake.application.fakeMainMenu().submenuTitled("View").itemTitled("Zoom In").choose();
    // For "huge" this is 1.0 to 1.1; for "9", already held to 3.0, the step stays at 3.0.
    EXPECT_EQ(levels.back(), zoomedIn(row.applied.value_or(1.0)));
  }
}

}  // namespace
}  // namespace ruvu::fake
