/*
 * Keeps one sound choice per event kind in the settings, stored under the kind's key as the word
 * platform::soundName gives and read back by comparing with those same words.
 */
#include "alerts/event_sounds.h"

#include "ground/settings.h"

namespace ruvu {
namespace {

using platform::Sound;

const char* keyOf(EventKind kind) {
  switch (kind) {
    case EventKind::NewChat:
      return kNewChatSoundKey;
    case EventKind::NewTicket:
      return kNewTicketSoundKey;
    case EventKind::Reply:
      break;
  }
  return kReplySoundKey;
}

}  // namespace

EventKind eventKindOf(std::string_view deskKind) {
  if (deskKind == "new_chat") return EventKind::NewChat;
  if (deskKind == "new_ticket") return EventKind::NewTicket;
  return EventKind::Reply;
}

std::optional<Sound> soundOfWord(std::string_view word) {
  for (const Sound sound : kSoundChoices) {
    if (platform::soundName(sound) == word) return sound;
  }
  return std::nullopt;
}

Sound chosenSound(const platform::SettingsStore& settings, EventKind kind) {
  const auto word = settings.stringForKey(keyOf(kind));
  if (!word) return Sound::Desktop;
  return soundOfWord(*word).value_or(Sound::Desktop);
}

void chooseSound(platform::SettingsStore& settings, EventKind kind, Sound sound) {
  settings.setString(keyOf(kind), std::string(platform::soundName(sound)));
}

// A kind with nothing stored reads as Sound::Desktop, so this is true until every kind has been
// set to none.
bool anySoundChosen(const platform::SettingsStore& settings) {
  for (const EventKind kind : kEventKinds) {
    if (chosenSound(settings, kind) != Sound::None) return true;
  }
  return false;
}

Sound AnswerSounds::take(EventKind kind, Sound chosen) {
  // insert() reports false when the kind is already in the set. The first call uses up the kind's
  // turn even when its choice is Sound::None.
  if (!sounded_.insert(kind).second) return Sound::None;
  return chosen;
}

}  // namespace ruvu
