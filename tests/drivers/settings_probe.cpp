// Reads and writes the settings file through the program's own settings store, for the
// end-to-end tests. Commands are JSON objects, one per line on standard input
// (command_input.h); each is answered with one JSON object on standard output:
//
//   {"op":"get-string", "key":K}              → {"event":"get-string", "value":text or null}
//   {"op":"get-bool", "key":K}                → {"event":"get-bool", "value":true or false}
//   {"op":"set-string", "key":K, "value":V}   → {"event":"set-string", "path":the file written}
//   {"op":"set-bool", "key":K, "value":bool}  → {"event":"set-bool", "path":the file written}
//   {"op":"path"}                             → {"event":"path", "path":the file the store uses}
//   {"op":"quit"}                             ends the probe (so does the end of the input)
//
// The store is the one the program uses: $XDG_CONFIG_HOME/keldan-ruvu/settings.ini, as the
// probe's environment names it when it starts; every read loads the file afresh.

#include <glib.h>

#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "command_input.h"
#include "event_output.h"
#include "linux/glib/glib_ptr.h"
#include "linux/services/settings_file.h"

namespace {

using nlohmann::json;

int run() {
  const ruvu::drivers::EventOutput output;
  const std::unique_ptr<GMainLoop, ruvu::desktop::FreeWith<g_main_loop_unref>> loop(
      g_main_loop_new(nullptr, FALSE));
  ruvu::desktop::SettingsFile settings;
  int status = 0;
  ruvu::drivers::CommandInput input(
      output,
      [&](const json& command) {
        const std::string op = command.at("op");
        json answer = {{"event", op}};
        if (op == "quit") {
          g_main_loop_quit(loop.get());
          return;
        }
        if (op == "path") {
          answer["path"] = settings.path();
        } else if (op == "get-string") {
          const auto value = settings.stringForKey(command.at("key"));
          answer["value"] = value ? json(*value) : json(nullptr);
        } else if (op == "get-bool") {
          answer["value"] = settings.boolForKey(command.at("key"));
        } else if (op == "set-string") {
          settings.setString(command.at("key"), command.at("value").get<std::string>());
          answer["path"] = settings.path();
        } else if (op == "set-bool") {
          settings.setBool(command.at("key"), command.at("value").get<bool>());
          answer["path"] = settings.path();
        } else {
          answer = {{"event", "error"}, {"message", "unknown op " + op}};
        }
        output.print(answer);
      },
      [&] { g_main_loop_quit(loop.get()); },
      [&] {
        status = 2;
        g_main_loop_quit(loop.get());
      });
  input.start();
  g_main_loop_run(loop.get());
  return status;
}

}  // namespace

int main() {
  try {
    return run();
  } catch (const std::exception& error) {
    std::cerr << "settings_probe: " << error.what() << '\n';
    return 2;
  }
}
