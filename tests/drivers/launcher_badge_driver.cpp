// Drives the launcher badge on its own, for the end-to-end tests.
//
//   launcher_badge_driver [--no-application]
//
// The driver registers the application on the session bus as the program does (unless
// --no-application is given) and prints {"event":"launched", "application":bool}. Then it
// reads commands, one JSON object per line on standard input (command_input.h):
//
//   {"op":"count", "count":integer or null}  shows the count on the badge (null: clears
//                                            it) → {"event":"count", "count":…}
//   {"op":"quit"}                             ends the driver (so does the end of the input)
//
// A barrier is answered once the bus has taken every signal sent before it.

#include <gio/gio.h>

#include <cstdint>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "command_input.h"
#include "event_output.h"
#include "ground/identity.h"
#include "linux/desktop/launcher_badge.h"
#include "linux/glib/glib_ptr.h"

namespace {

using nlohmann::json;
using ruvu::desktop::FreeWith;
using ruvu::desktop::GErrorSlot;
using ruvu::desktop::GObjectPtr;
using ruvu::desktop::LauncherBadge;

int run(int argc, char** argv) {
  GObjectPtr<GApplication> application;
  if (argc < 2 || std::string(argv[1]) != "--no-application") {
    application = GObjectPtr<GApplication>::adopt(
        g_application_new(ruvu::identity::kApplicationId, G_APPLICATION_DEFAULT_FLAGS));
    GErrorSlot error;
    if (!g_application_register(application.get(), nullptr, error.out())) {
      std::cerr << "launcher_badge_driver: " << error.get()->message << '\n';
      return 2;
    }
  }

  const ruvu::drivers::EventOutput output;
  const std::unique_ptr<GMainLoop, FreeWith<g_main_loop_unref>> loop(
      g_main_loop_new(nullptr, FALSE));
  LauncherBadge badge;
  int status = 0;
  ruvu::drivers::CommandInput input(
      output,
      [&](const json& command) {
        const std::string op = command.at("op");
        if (op == "quit") {
          g_main_loop_quit(loop.get());
        } else if (op == "count") {
          const json& count = command.at("count");
          std::optional<std::int64_t> value;
          if (!count.is_null()) value = count.get<std::int64_t>();
          badge.setCount(value);
          output.print({{"event", "count"}, {"count", count}});
        } else {
          output.print({{"event", "error"}, {"message", "unknown op " + op}});
        }
      },
      [&] { g_main_loop_quit(loop.get()); },
      [&] {
        status = 2;
        g_main_loop_quit(loop.get());
      });

  const bool registered =
      application && g_application_get_dbus_connection(application.get()) != nullptr;
  output.print({{"event", "launched"}, {"application", registered}});
  input.start();
  g_main_loop_run(loop.get());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "launcher_badge_driver: " << e.what() << '\n';
    return 2;
  }
}
