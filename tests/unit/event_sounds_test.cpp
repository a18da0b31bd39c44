// The sound of each kind of event: the choice kept in the settings, the rule for the
// notifications of one answer, the header's sound state, and the Sounds menu.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alerts/event_sounds.h"
#include "ground/settings.h"
#include "support/controller_fixture.h"

namespace ruvu::fake {
namespace {

using platform::Command;
using platform::Sound;

// Matching is exact: "Chime" and " none " read as the desktop sound, so nothing folds case or
// trims spaces. An unknown word falls back instead of failing, which leaves the event audible.
TEST(EventSounds, TheStoredWordReadsAsItsSoundAndAnythingElseAsTheDesktopSound) {
  struct Row {
    const char* name;
    std::optional<std::string> stored;
    Sound expected;
  };
  const Row rows[] = {
      {"absent (a file from before sounds)", std::nullopt, Sound::Desktop},
      {"desktop", "desktop", Sound::Desktop},
      {"chime", "chime", Sound::Chime},
      {"knock", "knock", Sound::Knock},
      {"drop", "drop", Sound::Drop},
      {"none", "none", Sound::None},
      {"unknown word", "trumpet", Sound::Desktop},
      {"case differs", "Chime", Sound::Desktop},
      {"empty", "", Sound::Desktop},
      {"spaces around", " none ", Sound::Desktop},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CallLog log;
    FakeSettings settings(log);
    if (row.stored) settings.values[kReplySoundKey] = *row.stored;
    EXPECT_EQ(chosenSound(settings, EventKind::Reply), row.expected);
    // The other kinds keep their own default.
    EXPECT_EQ(chosenSound(settings, EventKind::NewChat), Sound::Desktop);
  }
}

TEST(EventSounds, EachKindKeepsItsOwnChoiceUnderItsOwnKey) {
  CallLog log;
  FakeSettings settings(log);
  chooseSound(settings, EventKind::NewChat, Sound::Chime);
  chooseSound(settings, EventKind::NewTicket, Sound::Knock);
  chooseSound(settings, EventKind::Reply, Sound::None);
  // The keys and words are spelled out here rather than read back through chosenSound. Renaming a
  // key would make a choice already stored look absent, and so turn "chime" back into the desktop
  // sound.
  EXPECT_EQ(std::get<std::string>(settings.values.at("newChatSound")), "chime");
  EXPECT_EQ(std::get<std::string>(settings.values.at("newTicketSound")), "knock");
  // Silence is stored as a word of its own. Erasing the key would not do, because an absent key
  // reads as the desktop sound.
  EXPECT_EQ(std::get<std::string>(settings.values.at("replySound")), "none");
  EXPECT_EQ(chosenSound(settings, EventKind::NewChat), Sound::Chime);
  EXPECT_EQ(chosenSound(settings, EventKind::NewTicket), Sound::Knock);
  EXPECT_EQ(chosenSound(settings, EventKind::Reply), Sound::None);
}

TEST(EventSounds, TheDesksKindNamesTheEventKindAndAnythingElseIsAReply) {
  EXPECT_EQ(eventKindOf("new_chat"), EventKind::NewChat);
  EXPECT_EQ(eventKindOf("new_ticket"), EventKind::NewTicket);
  // An upper-case word and one with a trailing space count as unknown here too. The fallback is a
  // real kind, so an event with an unfamiliar word still has a sound choice to follow.
  for (const char* other : {"reply", "", "note", "NEW_CHAT", "new_chat "}) {
    EXPECT_EQ(eventKindOf(other), EventKind::Reply) << other;
  }
}

TEST(EventSounds, OneAnswerSoundsOncePerKind) {
  struct Row {
    const char* name;
    std::vector<EventKind> events;
    std::vector<Sound> expected;
  };
  const auto chat = EventKind::NewChat;
  const auto ticket = EventKind::NewTicket;
  const auto reply = EventKind::Reply;
  // The choices: chime for chats, knock for tickets, drop for replies.
  const Row rows[] = {
      {"one of each", {chat, ticket, reply}, {Sound::Chime, Sound::Knock, Sound::Drop}},
      {"a burst of replies",
       {reply, reply, reply, reply},
       {Sound::Drop, Sound::None, Sound::None, Sound::None}},
      {"a chat after replies still sounds",
       {reply, reply, chat, reply, chat},
       {Sound::Drop, Sound::None, Sound::Chime, Sound::None, Sound::None}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // AnswerSounds remembers the kinds it has already let sound, so one object stands for one
    // answer. Shared between rows, it would return None for the first reply of the burst, because
    // the row before had used up that kind.
    AnswerSounds answer;
    std::vector<Sound> got;
    for (const auto kind : row.events) {
      // take is given the choice for the kind on each call and returns it the first time, then
      // None. For reply, reply, chat, reply, chat the results are Drop, None, Chime, None, None.
      const Sound chosen = kind == chat     ? Sound::Chime
                           : kind == ticket ? Sound::Knock
                                            : Sound::Drop;
      got.push_back(answer.take(kind, chosen));
    }
    EXPECT_EQ(got, row.expected);
  }
}

class Sounds : public ControllerTest {
 protected:
  // The sound of each posted desk event, in order of posting.
  std::vector<Sound> postedSounds() const {
    std::vector<Sound> sounds;
    for (const auto& added : fake.notifications.added) {
      if (added.request.identifier.starts_with("ruvu-7:42-")) {
        sounds.push_back(added.request.content.sound);
      }
    }
    return sounds;
  }

  // The id also goes into the path, so event(101, ...) points at /app/conversations/101. The kind
  // is pasted in without JSON escaping and must not hold quotes or backslashes.
  static std::string event(int id, const char* kind) {
    return R"({"id":)" + std::to_string(id) + R"(,"kind":")" + kind +
           R"(","path":"/app/conversations/)" + std::to_string(id) + R"("})";
  }
};

TEST_F(Sounds, EachKindPostsItsChoiceAndABurstSoundsOncePerKind) {
  followDesk();
  fake.settings.values["newChatSound"] = std::string("chime");
  fake.settings.values["newTicketSound"] = std::string("none");
  fake.settings.values["replySound"] = std::string("drop");
  check(R"({"account_id":7,"user_id":42,"latest":110,"events":[)" + event(101, "reply") + "," +
        event(102, "new_ticket") + "," + event(103, "reply") + "," + event(104, "new_chat") + "," +
        event(105, "something_new") + "," + event(106, "new_chat") + "]}");
  // Events 103 and 105 are silent for the same reason: 105 has an unknown kind and reads as a
  // reply, and 101 has already sounded as one. Event 102 is silent by choice, and 106 because 104
  // was the first chat.
  EXPECT_EQ(postedSounds(), (std::vector<Sound>{Sound::Drop, Sound::None, Sound::None, Sound::Chime,
                                                Sound::None, Sound::None}));
  // The next answer is a batch of its own.
  check(R"({"account_id":7,"user_id":42,"latest":111,"events":[)" + event(107, "reply") + "]}");
  EXPECT_EQ(postedSounds().back(), Sound::Drop);
}

TEST_F(Sounds, AnEventAlreadyPostedLeavesTheSoundToTheNextOfItsKind) {
  followDesk();
  fake.settings.values["replySound"] = std::string("knock");
  check(R"({"account_id":7,"user_id":42,"latest":101,"events":[)" + event(101, "reply") + "]}");
  // The desk sends 101 again with a new one: 101 is not posted twice, and 102 sounds.
  check(R"({"account_id":7,"user_id":42,"latest":102,"events":[)" + event(101, "reply") + "," +
        event(102, "reply") + "]}");
  // The second Knock belongs to 102. If the repeated 101 took its sound before being recognised as
  // already posted, it would use up the reply turn and 102 would be posted with None.
  EXPECT_EQ(postedSounds(), (std::vector<Sound>{Sound::Knock, Sound::Knock}));
}

TEST_F(Sounds, TheHeaderSaysSoundOffWhenEveryKindIsNoneOrTheDesktopCannotSound) {
  struct Row {
    const char* name;
    const char* chat;
    const char* ticket;
    const char* reply;
    bool desktopSound;
    const char* header;
  };
  // Unlike "none", the word "loud" falls back to the desktop sound, so replies alone keep the
  // header on. In the last row the three kinds have audible choices, and the desktop's lack of
  // sound support overrides them.
  const Row rows[] = {
      {"defaults", nullptr, nullptr, nullptr, true, "● Alerts + sound on"},
      {"every kind none", "none", "none", "none", true, "● Alerts on · sound off"},
      {"one kind sounds", "none", "none", "chime", true, "● Alerts + sound on"},
      {"unknown words read as the default", "none", "none", "loud", true, "● Alerts + sound on"},
      {"the desktop cannot sound", "chime", "knock", "drop", false, "● Alerts on · sound off"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A harness per row keeps one row's words and permission state out of the next, whatever the
    // order of the rows. A null word leaves its key unwritten.
    ControllerHarness h;
    h.startOnLocalDesk();
    if (row.chat) h.fake.settings.values["newChatSound"] = std::string(row.chat);
    if (row.ticket) h.fake.settings.values["newTicketSound"] = std::string(row.ticket);
    if (row.reply) h.fake.settings.values["replySound"] = std::string(row.reply);
    // The permission answer comes in steps: the request goes out, the test answers it by hand, and
    // drain runs what that queued on the loop. Reading the label before the drain could show the
    // earlier state.
    h.app->updatePermission();
    h.fake.notifications.answerSettings(platform::AuthorizationStatus::Authorized,
                                        row.desktopSound
                                            ? platform::NotificationSetting::Enabled
                                            : platform::NotificationSetting::NotSupported);
    h.fake.runLoop.drain();
    EXPECT_EQ(h.app->alertLabel->text(), row.header);
  }
}

TEST_F(Sounds, AChoiceInTheMenuIsKeptMarkedShownInTheHeaderAndPreviewed) {
  startOnLocalDesk();
  FakeMenu& sounds = appMenu().submenuTitled("Sounds");
  // The desktop's sound is marked for every kind at first.
  for (const Command command :
       {Command::NewChatSoundDesktop, Command::NewTicketSoundDesktop, Command::ReplySoundDesktop}) {
    EXPECT_TRUE(sounds.itemFor(command).on);
  }
  EXPECT_FALSE(sounds.itemFor(Command::NewChatSoundChime).on);

  // Choosing an item goes the whole way from command to stored word, mark, header and preview. The
  // mark moves within the new-chat group, and the ticket group keeps its own.
  sounds.itemFor(Command::NewChatSoundChime).choose();
  EXPECT_EQ(std::get<std::string>(fake.settings.values.at("newChatSound")), "chime");
  EXPECT_TRUE(sounds.itemFor(Command::NewChatSoundChime).on);
  EXPECT_FALSE(sounds.itemFor(Command::NewChatSoundDesktop).on);
  EXPECT_TRUE(sounds.itemFor(Command::NewTicketSoundDesktop).on) << "another kind's group";
  EXPECT_EQ(fake.notifications.previewed, (std::vector<Sound>{Sound::Chime}));

  // Every kind on none: the header says sound is off, and "none" previews nothing.
  sounds.itemFor(Command::NewChatSoundNone).choose();
  sounds.itemFor(Command::NewTicketSoundNone).choose();
  // Replies are still on the desktop sound at this point, so two silent kinds are not enough to
  // change the header.
  EXPECT_EQ(app->alertLabel->text(), "● Alerts + sound on");
  sounds.itemFor(Command::ReplySoundNone).choose();
  EXPECT_EQ(app->alertLabel->text(), "● Alerts on · sound off");
  EXPECT_EQ(fake.notifications.previewed, (std::vector<Sound>{Sound::Chime}));
  sounds.itemFor(Command::ReplySoundKnock).choose();
  EXPECT_EQ(app->alertLabel->text(), "● Alerts + sound on");
  EXPECT_EQ(fake.notifications.previewed.back(), Sound::Knock);
}

TEST_F(Sounds, TheTestAlertPlaysTheNewChatChoice) {
  startOnLocalDesk();
  fake.settings.values["newChatSound"] = std::string("knock");
  // Replies are set to none so that a test alert reading the wrong key shows up: it would carry
  // None, and one that ignored the settings would carry Desktop, where Knock is expected.
  fake.settings.values["replySound"] = std::string("none");
  app->testAlert();
  fake.notifications.answerSettings(platform::AuthorizationStatus::Authorized,
                                    platform::NotificationSetting::Enabled);
  fake.runLoop.drain();
  ASSERT_FALSE(fake.notifications.added.empty());
  const auto& request = fake.notifications.added.back().request;
  ASSERT_TRUE(request.identifier.starts_with("ruvu-test-"));
  EXPECT_EQ(request.content.sound, Sound::Knock);
}

}  // namespace
}  // namespace ruvu::fake
