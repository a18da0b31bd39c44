/*
 * Checks how settleServiceAddress turns the stored settings into the address used for the run, and
 * when it also rewrites the store. A table of starting stores goes through the function one row at
 * a time, and each row compares the returned address, the stored text and the marker that the move
 * has been made. A second test uses the fake store's call log to pin the order of reads and
 * writes.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <variant>

#include "ground/settings.h"
#include "support/fake_platform.h"

namespace ruvu {
namespace {

using Stored = std::map<std::string, std::variant<std::string, bool>>;

// The last two fields are separate because the address used and the text stored can differ: the
// ftp row runs on the cloud address while its stored text stays as it was.
struct MigrationCase {
  const char* name;
  Stored stored;
  std::string base;                       // the settled address
  std::optional<std::string> serviceURL;  // what "serviceURL" holds afterwards
};

TEST(Migration, SettlesTheAddressAndMovesLocalTestAddressesOnce) {
  const std::string cloud = "https://app.keldanruvu.com";
  const MigrationCase cases[] = {
      {.name = "fresh store", .stored = {}, .base = cloud, .serviceURL = std::nullopt},
      {.name = "localhost, marker absent",
       .stored = {{"serviceURL", std::string("http://localhost:8080")}},
       .base = cloud,
       .serviceURL = cloud},
      {.name = "127.0.0.1 over https, marker false",
       .stored = {{"serviceURL", std::string("https://127.0.0.1")}, {"cloudRelease015", false}},
       .base = cloud,
       .serviceURL = cloud},
      {.name = "bracketed ::1, marker absent",
       .stored = {{"serviceURL", std::string("http://[::1]:3000")}},
       .base = cloud,
       .serviceURL = cloud},
      {.name = "localhost, marker present",
       .stored = {{"serviceURL", std::string("http://localhost:8080")}, {"cloudRelease015", true}},
       .base = "http://localhost:8080",
       .serviceURL = "http://localhost:8080"},
      {.name = "local host with a path is not migrated",
       .stored = {{"serviceURL", std::string("http://localhost:8080/app")}},
       .base = cloud,
       .serviceURL = "http://localhost:8080/app"},
      {.name = "other host stays",
       .stored = {{"serviceURL", std::string("https://desk.example.com")}},
       .base = "https://desk.example.com",
       .serviceURL = "https://desk.example.com"},
      {.name = "stored white space is kept, base is trimmed",
       .stored = {{"serviceURL", std::string("  https://desk.example.com/\n")}},
       .base = "https://desk.example.com/",
       .serviceURL = "  https://desk.example.com/\n"},
      {.name = "ftp address falls back for the run only",
       .stored = {{"serviceURL", std::string("ftp://desk.example.com")}, {"cloudRelease015", true}},
       .base = cloud,
       .serviceURL = "ftp://desk.example.com"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake::CallLog log;
    fake::FakeSettings settings(log);
    settings.values = c.stored;

    const auto base = settleServiceAddress(settings);

    EXPECT_EQ(base.buffer(), c.base);
    // An absent key reads as nullopt, so the fresh store row also proves that the default address
    // is not written back.
    EXPECT_EQ(settings.stringForKey("serviceURL"), c.serviceURL);
    // Expected even where nothing was moved, as in the fresh store; otherwise a local address
    // stored later would still be moved.
    EXPECT_TRUE(settings.boolForKey("cloudRelease015"));
  }
}

TEST(Migration, RereadsTheStoreAfterRewriting) {
  fake::CallLog log;
  fake::FakeSettings settings(log);
  settings.values = {{"serviceURL", std::string("http://localhost")}};

  settleServiceAddress(settings);

  // The address is written before the marker, so a run that stopped between the two would find no
  // marker and repeat the move. The last read shows that the result comes from the store, not from
  // the value just written.
  const std::vector<std::string> expected = {
      R"(settings.stringForKey("serviceURL"))",
      R"(settings.boolForKey("cloudRelease015"))",
      R"(settings.setString("serviceURL", "https://app.keldanruvu.com"))",
      R"(settings.setBool("cloudRelease015", true))",
      R"(settings.stringForKey("serviceURL"))",
  };
  EXPECT_EQ(log, expected);
}

}  // namespace
}  // namespace ruvu
