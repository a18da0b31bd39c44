#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "checking/feed.h"
#include "ground/texts.h"
#include "ground/translation.h"
#include "support/controller_fixture.h"

namespace ruvu::fake {
namespace {

// A small language of its own: a few texts the catalogue would translate, one translation
// that moved its placeholder, and broken ones a translator could have left behind.
const char* fakeLanguage(const char* english) {
  static const std::map<std::string_view, const char*> kTranslations = {
      {"Sign in to receive chats and tickets", "Melden Sie sich an"},
      {"Connected · chats and tickets", "Verbunden · Chats und Tickets"},
      {"Ruvu unavailable · check connection settings", "Ruvu nicht erreichbar"},
      {"Disable notifications", "Benachrichtigungen deaktivieren"},
      {"● Alerts + sound on", "● Alarme + Ton an"},
      {"New chat", "Neuer Chat"},
      {"Customer", "Kunde"},
      {"{customer}: {subject}", "{customer}\u00A0: {subject}"},  // French spacing
      {"New message", "Neue Nachricht"},
      {"Downloaded {file}", "{file} heruntergeladen"},
      {"Download failed: {file}", "Herunterladen fehlgeschlagen"},        // placeholder lost
      {"Test failed: {reason}", "Test fehlgeschlagen: {grund}"},          // placeholder renamed
      {"Your KELDAN Ruvu address: {address}", "Ihre Adresse: {address"},  // unbalanced
  };
  const auto found = kTranslations.find(english);
  return found == kTranslations.end() ? english : found->second;
}

TEST(ShownLanguage, ComposedTextsAreTheExactEnglishWithoutALanguage) {
  EXPECT_EQ(texts::aboutText(),
            "Chats and tickets, together.\n\nVersion 0.1.5. Keep the app running in the tray to "
            "receive notifications while your computer is awake and online. Quitting the app "
            "stops checks.");
  EXPECT_EQ(texts::fill(texts::kDownloaded, {{"file", "notes (1).txt"}}),
            "Downloaded notes (1).txt");
  EXPECT_EQ(texts::fill(texts::kTestFailed, {{"reason", "The name is not owned"}}),
            "Test failed: The name is not owned");
  EXPECT_EQ(texts::fill(texts::kConnectAddress, {{"address", "https://app.keldanruvu.com"}}),
            "Your KELDAN Ruvu address: https://app.keldanruvu.com");
}

TEST(ShownLanguage, PlaceholdersAreFilledWhereTheTranslationPutsThem) {
  const texts::LanguageScope german(&fakeLanguage);
  struct Case {
    const char* name;
    const texts::Text& text;
    const char* key;
    const char* value;
    const char* shown;
  };
  const Case cases[] = {
      {"moved to the front", texts::kDownloaded, "file", "a.pdf", "a.pdf heruntergeladen"},
      {"a value that looks like a placeholder is not filled again", texts::kDownloaded, "file",
       "{file}.txt", "{file}.txt heruntergeladen"},
      {"a translation that lost it: the English", texts::kDownloadFailed, "file", "b.zip",
       "Download failed: b.zip"},
      {"a translation that renamed it: the English", texts::kTestFailed, "reason", "timeout",
       "Test failed: timeout"},
      {"an unbalanced brace: the English", texts::kConnectAddress, "address", "https://x.test",
       "Your KELDAN Ruvu address: https://x.test"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(texts::fill(c.text, {{c.key, c.value}}), c.shown);
  }
}

TEST(ShownLanguage, TheLanguageEndsWithItsScope) {
  {
    const texts::LanguageScope german(&fakeLanguage);
    EXPECT_STREQ(texts::kNewChat.c_str(), "Neuer Chat");
    EXPECT_STREQ(texts::kNewChat.english(), "New chat");
  }
  EXPECT_STREQ(texts::kNewChat.c_str(), "New chat");
}

TEST(ShownLanguage, DeskTextsAreNeverTranslatedEvenWhenTheyMatchOne) {
  const texts::LanguageScope german(&fakeLanguage);
  // A business named like a text, a customer named "Customer", a subject "New chat".
  const auto request = eventNotification({{"id", 1},
                                          {"path", "/app/conversations/1"},
                                          {"kind", "new_chat"},
                                          {"business", "New chat"},
                                          {"customer", "Customer"},
                                          {"subject", "New message"}},
                                         "7:42", "http://127.0.0.1:8080");
  ASSERT_TRUE(request);
  EXPECT_TRUE(request->content.title.starts_with("Neuer Chat · ")) << request->content.title;
  EXPECT_EQ(request->content.title.find("Neuer Chat", 1), std::string::npos)
      << "the business name stays as the desk wrote it: " << request->content.title;
  EXPECT_NE(request->content.title.find("New chat"), std::string::npos);
  EXPECT_EQ(request->content.body.find("Kunde"), std::string::npos) << request->content.body;
  EXPECT_EQ(request->content.body.find("Neue Nachricht"), std::string::npos);

  // The body's words around the two runs are the translation's.
  EXPECT_NE(request->content.body.find("\u00A0: "), std::string::npos) << request->content.body;

  // The fallbacks for what the desk left out are the program's texts, so translated.
  const auto bare = eventNotification({{"id", 2}, {"path", "/app/conversations/2"}}, "7:42",
                                      "http://127.0.0.1:8080");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->content.body, "Kunde\u00A0: Neue Nachricht");
}

class InAnotherLanguage : public ControllerTest {
 protected:
  texts::LanguageScope german_{&fakeLanguage};
};

TEST_F(InAnotherLanguage, TheHeaderAndTheTrayFollowTheTranslatedTexts) {
  startOnLocalDesk();
  EXPECT_EQ(statusText(), "Melden Sie sich an");
  app->refreshNotificationControls();
  EXPECT_NO_THROW(trayMenu().itemTitled("Benachrichtigungen deaktivieren"));

  // The checks compare the header's text with the texts in the language it was shown in:
  // an unavailable desk that answers again reads as connected.
  app->showStatus(texts::kUnavailable);
  EXPECT_EQ(statusText(), "Ruvu nicht erreichbar");
  check(R"({"account_id":7,"user_id":42,"latest":100})");
  EXPECT_EQ(statusText(), "Verbunden · Chats und Tickets");
  // And the tray, told of that text, knows chats arrive: no attention look.
  EXPECT_FALSE(statusItem().attention);

  // The file's name goes where the translation puts it, still isolated from the words.
  app->downloadFinished(1, "a.pdf", "/tmp/a.pdf", {"application/pdf"});
  ASSERT_FALSE(fake.notifications.added.empty());
  EXPECT_EQ(fake.notifications.added.back().request.content.title,
            "\u2068a.pdf\u2069 heruntergeladen");
}

}  // namespace
}  // namespace ruvu::fake
