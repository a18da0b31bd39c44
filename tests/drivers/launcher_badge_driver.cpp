// Drives the launcher badge on its own, for the end-to-end tests.
//
// Each command-line argument is one label, as JSON: a string, or null for no label. The
// driver registers the application on the session bus as the program does (unless the
// first argument is --no-application), sets the badge from each label in turn, printing
// {"label":…, "count":…} with what the badge makes of it, makes sure every signal has left,
// and prints {"event":"done", "application":bool}.

#include <gio/gio.h>

#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "linux/glib/glib_ptr.h"
#include "linux/notifications/launcher_badge.h"
#include "linux/desktop/resources.h"

namespace {

using nlohmann::json;
using ruvu::desktop::GErrorSlot;
using ruvu::desktop::GObjectPtr;
using ruvu::desktop::LauncherBadge;

int run(int argc, char** argv) {
  int first = 1;
  GObjectPtr<GApplication> application;
  if (argc > 1 && std::string(argv[1]) == "--no-application") {
    first = 2;
  } else {
    application = GObjectPtr<GApplication>::adopt(
        g_application_new(ruvu::desktop::kApplicationId, G_APPLICATION_DEFAULT_FLAGS));
    GErrorSlot error;
    if (!g_application_register(application.get(), nullptr, error.out())) {
      std::cerr << "launcher_badge_driver: " << error.get()->message << '\n';
      return 2;
    }
  }

  LauncherBadge badge;
  for (int i = first; i < argc; ++i) {
    json label = json::parse(argv[i]);
    std::optional<std::string> text;
    if (!label.is_null()) text = label.get<std::string>();
    badge.setLabel(text);
    json count = nullptr;
    if (auto value = LauncherBadge::countFor(text)) count = *value;
    std::cout << json{{"label", label}, {"count", count}}.dump() << std::endl;
  }

  GErrorSlot busError;
  auto bus = GObjectPtr<GDBusConnection>::adopt(
      g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, busError.out()));
  if (bus) g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
  const bool registered =
      application && g_application_get_dbus_connection(application.get()) != nullptr;
  std::cout << json{{"event", "done"}, {"application", registered}}.dump() << std::endl;
  return 0;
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
