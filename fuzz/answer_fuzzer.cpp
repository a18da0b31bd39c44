// Reads arbitrary text as a feed answer and turns each of its events into a notification,
// as a check does with what the page's script handed back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "checking/feed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto answer = ruvu::readPollAnswer(text);
  const auto* feed = std::get_if<ruvu::FeedAnswer>(&answer);
  if (feed == nullptr || !feed->events) return 0;
  for (const auto& event : *feed->events) {
    static_cast<void>(ruvu::eventId(event));
    const auto request = ruvu::eventNotification(event, feed->identity, "https://desk.example");
    if (request && request->identifier.empty()) __builtin_trap();
  }
  return 0;
}
