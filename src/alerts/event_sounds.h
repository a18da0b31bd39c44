#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/notification_center.h"
#include "platform/services.h"

namespace ruvu {

// The kinds of desk event that each have a sound of their own. An event the desk names
// neither a new chat nor a new ticket is a customer reply.
enum class EventKind { NewChat, NewTicket, Reply };

inline constexpr std::array kEventKinds = {EventKind::NewChat, EventKind::NewTicket,
                                           EventKind::Reply};

// The sounds offered for each kind, in the order the menu lists them.
inline constexpr std::array kSoundChoices = {platform::Sound::Desktop, platform::Sound::Chime,
                                             platform::Sound::Knock, platform::Sound::Drop,
                                             platform::Sound::None};

// The kind of an event by the desk's "kind" member ("new_chat", "new_ticket", anything
// else).
EventKind eventKindOf(std::string_view deskKind);

// The sound chosen for `kind` in the settings: the desktop's event sound where none was
// chosen or the stored word is not one of the choices.
platform::Sound chosenSound(const platform::SettingsStore& settings, EventKind kind);
// Keeps `sound` as the choice for `kind`.
void chooseSound(platform::SettingsStore& settings, EventKind kind, platform::Sound sound);
// Whether some kind makes a sound: with every kind on "none" the header says sound is off.
bool anySoundChosen(const platform::SettingsStore& settings);

// The sound a stored word names (platform::soundName), absent for a word that names none.
std::optional<platform::Sound> soundOfWord(std::string_view word);

// The sounds of the notifications posted for one answer of the desk: the first notified
// event of each kind sounds with its kind's choice and the others of that kind are posted
// silent, so a burst of forty replies plays one sound, and a new chat among them still
// plays its own.
class AnswerSounds {
 public:
  platform::Sound take(EventKind kind, platform::Sound chosen);

 private:
  std::set<EventKind> sounded_;
};

}  // namespace ruvu
