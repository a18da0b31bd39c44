#pragma once

// The drivers' input: JSON commands, one object per line on standard input, read on the
// GLib main loop and run in the order they came. Two commands are answered here, the same
// way for every driver:
//
//   {"op":"barrier", "id":…, "buses":["session", "system"]}
//       → {"event":"barrier", "id":…} once what reached the driver before it has been
//         handled: the X server's events (when the driver has a display) and the messages of
//         each bus named ("session" when none is) are in, after a round trip to each, and
//         the main loop has nothing left to do at a higher priority than an idle callback
//         of low priority. A test passes one before it asserts that something did not
//         happen. The commands after it start once it is answered.
//   {"op":"sleep", "seconds":s}
//       the commands after it start only s seconds later.
//
// The others go to the driver's handler. A blank line is passed over; a line that is not a
// JSON object with an "op", or a command the handler throws on, prints
// {"event":"error", "message":…}.

#include <gdk/gdk.h>
#include <gio/gio.h>
#include <gio/gunixinputstream.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "event_output.h"
#include "linux/glib/async.h"
#include "linux/glib/glib_ptr.h"
#include "linux/glib/sources.h"

namespace ruvu::drivers {

class CommandInput {
 public:
  using Handler = std::function<void(const nlohmann::json& command)>;

  // `run` runs each command but the two above. `atEnd` runs once the input has ended and
  // every command read has run (none: the driver goes on until told otherwise). With
  // `afterError`, an error ends the input: nothing more runs, and then `afterError` does
  // (without it, reading goes on).
  CommandInput(EventOutput output, Handler run, std::function<void()> atEnd = {},
               std::function<void()> afterError = {})
      : state_(std::make_shared<State>(output, std::move(run), std::move(atEnd),
                                       std::move(afterError))) {}
  CommandInput(const CommandInput&) = delete;
  CommandInput& operator=(const CommandInput&) = delete;
  ~CommandInput() { g_cancellable_cancel(state_->cancellable.get()); }

  // Queues a command ahead of standard input, as if it had been read there.
  void push(std::string line) { state_->pending.push_back(std::move(line)); }

  // Runs what was pushed and starts reading standard input.
  void start() {
    auto stream = desktop::GObjectPtr<GInputStream>::adopt(g_unix_input_stream_new(0, FALSE));
    state_->input =
        desktop::GObjectPtr<GDataInputStream>::adopt(g_data_input_stream_new(stream.get()));
    readNext(state_);
    pump(state_);
  }

  // Runs no further command, read or queued.
  void stop() { halt(*state_); }

 private:
  struct State {
    State(EventOutput out, Handler handler, std::function<void()> ended,
          std::function<void()> failed)
        : output(out),
          run(std::move(handler)),
          atEnd(std::move(ended)),
          afterError(std::move(failed)),
          cancellable(desktop::GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}
    EventOutput output;
    Handler run;
    std::function<void()> atEnd;
    std::function<void()> afterError;
    desktop::GObjectPtr<GCancellable> cancellable;
    desktop::GObjectPtr<GDataInputStream> input;
    std::deque<std::string> pending;
    desktop::ScopedSource sleeping;
    desktop::ScopedSource barrierDue;  // one barrier at a time: it holds the commands after it
    bool waiting = false;              // for a sleep or a barrier to end
    bool inputEnded = false;
    bool stopped = false;
  };

  // One barrier on its way: the buses still to go round, then the answer.
  struct Barrier {
    Barrier(std::weak_ptr<State> owner, nlohmann::json name)
        : state(std::move(owner)), id(std::move(name)) {}
    std::weak_ptr<State> state;
    nlohmann::json id;
    std::vector<GBusType> buses;
  };

  static void halt(State& state) {
    state.stopped = true;
    state.pending.clear();
    g_cancellable_cancel(state.cancellable.get());
  }

  // The next line is asked for before the one in hand runs, so that commands also arrive
  // while a command runs a loop of its own (a modal dialog).
  static void readNext(const std::shared_ptr<State>& state) {
    const auto ready = desktop::asyncReady(
        [weak = std::weak_ptr<State>(state)](GObject* source, GAsyncResult* result) {
          desktop::GErrorSlot error;
          const desktop::GCharPtr line(g_data_input_stream_read_line_finish(
              G_DATA_INPUT_STREAM(source), result, nullptr, error.out()));
          if (const auto alive = weak.lock()) lineRead(alive, line.get());
        });
    g_data_input_stream_read_line_async(state->input.get(), G_PRIORITY_DEFAULT,
                                        state->cancellable.get(), ready.callback, ready.data);
  }

  // A line of standard input, or none at its end.
  static void lineRead(const std::shared_ptr<State>& state, const char* line) {
    if (state->stopped) return;
    if (line != nullptr) {
      readNext(state);
      state->pending.emplace_back(line);
    } else {
      state->inputEnded = true;
    }
    pump(state);
  }

  static void pump(const std::shared_ptr<State>& state) {
    while (!state->stopped && !state->waiting && !state->pending.empty()) {
      const std::string line = std::move(state->pending.front());
      state->pending.pop_front();
      runLine(state, line);
    }
    if (state->inputEnded && !state->stopped && !state->waiting && state->pending.empty() &&
        state->atEnd) {
      std::exchange(state->atEnd, {})();
    }
  }

  static void runLine(const std::shared_ptr<State>& state, const std::string& line) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) return;
    try {
      const auto command = nlohmann::json::parse(line);
      const std::string op = command.at("op");
      if (op == "barrier") {
        startBarrier(state, command);
      } else if (op == "sleep") {
        sleep(state, command.at("seconds").get<double>());
      } else {
        state->run(command);
      }
    } catch (const std::exception& error) {
      state->output.print({{"event", "error"}, {"message", error.what()}});
      if (state->afterError) {
        halt(*state);
        state->afterError();
      }
    }
  }

  static void sleep(const std::shared_ptr<State>& state, double seconds) {
    state->waiting = true;
    state->sleeping = desktop::afterDelay(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::duration<double>(seconds)),
                                          [weak = std::weak_ptr<State>(state)] {
                                            if (const auto alive = weak.lock()) awake(alive);
                                          });
  }

  static void awake(const std::shared_ptr<State>& state) {
    state->waiting = false;
    state->sleeping.release();
    pump(state);
  }

  static void startBarrier(const std::shared_ptr<State>& state, const nlohmann::json& command) {
    auto barrier = std::make_unique<Barrier>(state, command.value("id", nlohmann::json()));
    for (const auto& bus : command.value("buses", std::vector<std::string>{"session"})) {
      if (bus != "session" && bus != "system") throw std::invalid_argument("unknown bus " + bus);
      barrier->buses.push_back(bus == "session" ? G_BUS_TYPE_SESSION : G_BUS_TYPE_SYSTEM);
    }
    // Every X event sent before this round trip is then in the toolkit's queue, which the
    // main loop empties at a higher priority than the answer's.
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
    state->waiting = true;
    nextBarrierStep(std::move(barrier));
  }

  // A call to the bus daemon: whatever the bus sent the driver before its answer is
  // handled before the answer is, since the connection hands both on in order.
  static void nextBarrierStep(std::unique_ptr<Barrier> barrier) {
    const auto state = barrier->state.lock();
    if (!state || state->stopped) return;
    while (!barrier->buses.empty()) {
      const GBusType type = barrier->buses.back();
      barrier->buses.pop_back();
      desktop::GErrorSlot error;
      const auto bus =
          desktop::GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(type, nullptr, error.out()));
      if (!bus || g_dbus_connection_is_closed(bus.get())) continue;  // nothing can come from it
      const auto answered = desktop::asyncReady(
          [barrier = std::move(barrier)](GObject* source, GAsyncResult* result) mutable {
            desktop::GErrorSlot failure;
            // An error (the bus went away) is an answer as well: nothing more comes from there.
            const desktop::GVariantPtr reply(
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, failure.out()));
            nextBarrierStep(std::move(barrier));
          });
      g_dbus_connection_call(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                             G_DBUS_CALL_FLAGS_NONE, -1, state->cancellable.get(),
                             answered.callback, answered.data);
      return;
    }
    state->barrierDue = desktop::whenIdle(
        [barrier = std::move(barrier)] {
          if (const auto alive = barrier->state.lock()) barrierDue(alive, *barrier);
        },
        G_PRIORITY_LOW);
  }

  static void barrierDue(const std::shared_ptr<State>& state, const Barrier& barrier) {
    state->barrierDue.release();
    state->output.print({{"event", "barrier"}, {"id", barrier.id}});
    state->waiting = false;
    pump(state);
  }

  std::shared_ptr<State> state_;
};

}  // namespace ruvu::drivers
