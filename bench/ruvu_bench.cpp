// Costs of the work the controller does on the main thread for each check: reading a feed
// answer, turning events into notifications, and the address rules used on every
// navigation.

#include <benchmark/benchmark.h>

#include <boost/url/parse.hpp>

#include <string>

#include "checking/feed.h"
#include "ground/address_rules.h"
#include "window/navigation.h"

namespace {

// Builds a feed answer as JSON text with ids running from 1 to `events` and `latest` equal to the
// last one. feedAnswer(2) holds ids 1 and 2 with paths ending in 1001 and 1002; feedAnswer(0)
// gives an empty `events` array and `latest` 0.
std::string feedAnswer(int events) {
  std::string text =
      R"({"account_id":7,"user_id":42,"latest":)" + std::to_string(events) + R"(,"events":[)";
  for (int i = 1; i <= events; ++i) {
    // The comma goes before each event but the first, so the array stays valid JSON at every
    // length.
    if (i > 1) text += ",";
    text +=
        R"({"id":)" + std::to_string(i) + R"(,"kind":"new_chat","path":"/app/conversations/)" +
        std::to_string(1000 + i) +
        R"(","business":"Northwind Outfitters","customer":"Chloé Dubois","subject":"Where is my parcel? It was due on Monday and the tracking page has not moved."})";
  }
  return text + "]}";
}

void readAnswer(benchmark::State& state) {
  // Built before the timed loop, so the cost of making the text stays out of the measurement.
  const auto text = feedAnswer(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto answer = ruvu::readPollAnswer(text);
    benchmark::DoNotOptimize(answer);
  }
  // Bytes rather than calls, so the rates for 10, 200 and 2000 events can be compared although
  // their texts differ in length.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(readAnswer)->Arg(0)->Arg(10)->Arg(200)->Arg(2000);

void buildNotifications(benchmark::State& state) {
  // std::get throws if the text is not read as a FeedAnswer, so feedAnswer must keep to the format
  // that readPollAnswer accepts.
  const auto answer = std::get<ruvu::FeedAnswer>(ruvu::readPollAnswer(feedAnswer(200)));
  for (auto _ : state) {
    for (const auto& event : *answer.events) {
      auto request = ruvu::eventNotification(event, "7:42", "https://app.keldanruvu.com");
      benchmark::DoNotOptimize(request);
    }
  }
  // One iteration handles the whole answer. The 200 must match the argument of feedAnswer above,
  // or the rate per event comes out wrong.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 200));
}
BENCHMARK(buildNotifications);

void validateAddress(benchmark::State& state) {
  for (auto _ : state) {
    // The blanks and the line break around the address make trimming part of the measured work.
    auto url = ruvu::validatedURL("  https://desk.example.com:8443/ \n");
    benchmark::DoNotOptimize(url);
  }
}
BENCHMARK(validateAddress);

void decideNavigation(benchmark::State& state) {
  const auto base = *ruvu::validatedURL("https://desk.example.com");
  const ruvu::platform::NavigationAction action{
      .url = "https://desk.example.com/app/conversations/42?tab=notes",
      .type = ruvu::platform::NavigationType::Other};
  for (auto _ : state) {
    auto outcome = ruvu::decideNavigation(action, base);
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(decideNavigation);

void buildScript(benchmark::State& state) {
  // Parsed once outside the loop, so only the building of the script is timed.
  const auto desk = boost::urls::parse_uri("https://desk.example.com");
  for (auto _ : state) {
    auto script = ruvu::feedScript(*desk, 1234567);
    benchmark::DoNotOptimize(script);
  }
}
BENCHMARK(buildScript);

}  // namespace

BENCHMARK_MAIN();
