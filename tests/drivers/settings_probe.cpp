// Reads and writes the settings file through the program's own settings store, for the
// end-to-end tests. One operation per run; the answer is one JSON object on standard
// output.
//
//   settings_probe get-string KEY          {"value": text or null}
//   settings_probe get-bool KEY            {"value": true or false}
//   settings_probe set-string KEY VALUE    {"path": the file written}
//   settings_probe set-bool KEY true|false {"path": the file written}
//   settings_probe path                    {"path": the file the store uses}
//
// The store is the one the program uses: $XDG_CONFIG_HOME/keldan-ruvu/settings.ini.

#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "linux/services/settings_file.h"

namespace {

int run(int argc, char* argv[]) {
  using nlohmann::json;
  if (argc < 2) {
    std::cerr << "usage: settings_probe get-string|get-bool|set-string|set-bool|path ...\n";
    return 2;
  }
  ruvu::desktop::SettingsFile settings;
  const std::string op = argv[1];
  json answer;
  if (op == "path") {
    answer["path"] = settings.path();
  } else if (op == "get-string" && argc == 3) {
    const auto value = settings.stringForKey(argv[2]);
    answer["value"] = value ? json(*value) : json(nullptr);
  } else if (op == "get-bool" && argc == 3) {
    answer["value"] = settings.boolForKey(argv[2]);
  } else if (op == "set-string" && argc == 4) {
    settings.setString(argv[2], argv[3]);
    answer["path"] = settings.path();
  } else if (op == "set-bool" && argc == 4) {
    settings.setBool(argv[2], std::string(argv[3]) == "true");
    answer["path"] = settings.path();
  } else {
    std::cerr << "settings_probe: unknown operation or wrong arguments\n";
    return 2;
  }
  std::cout << answer.dump(-1, ' ', false, json::error_handler_t::replace) << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "settings_probe: " << error.what() << '\n';
    return 2;
  }
}
