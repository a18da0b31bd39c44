#include "linux/services/url_handlers.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "linux/glib/async.h"
#include "linux/glib/glib_ptr.h"

namespace ruvu::desktop {

namespace {

// How long a file manager may take to answer before its folder is opened instead.
constexpr int kFileManagerTimeoutMs = 10'000;

// The display's launch context, so that the handler starts on this display with a
// startup notification; a plain one without a display.
GObjectPtr<GAppLaunchContext> launchContext() {
  if (GdkDisplay* display = gdk_display_get_default()) {
    return GObjectPtr<GAppLaunchContext>::adopt(
        G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
  }
  return GObjectPtr<GAppLaunchContext>::adopt(g_app_launch_context_new());
}

// Starts the default application for `uri` on this display. Whether it then starts is its
// own affair: the result is only collected.
void launchDefaultForUri(const char* uri) {
  const auto context = launchContext();
  const auto ready = asyncReady([](GObject*, GAsyncResult* result) {
    GErrorSlot error;
    g_app_info_launch_default_for_uri_finish(result, error.out());
  });
  g_app_info_launch_default_for_uri_async(uri, context.get(), nullptr, ready.callback, ready.data);
}

}  // namespace

bool showInFileManager(const std::string& path) {
  const GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  const GCharPtr folder(g_path_get_dirname(path.c_str()));
  const GCharPtr folderUri(g_filename_to_uri(folder.get(), nullptr, nullptr));
  if (!uri || !folderUri) return false;
  // The session bus the program already holds; no new connection is made here.
  const auto bus =
      GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) {
    launchDefaultForUri(folderUri.get());
    return true;
  }
  const char* items[] = {uri.get(), nullptr};
  const auto ready =
      asyncReady([fallback = std::string(folderUri.get())](GObject* source, GAsyncResult* result) {
        GErrorSlot error;
        const GVariantPtr reply(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
        if (!reply) launchDefaultForUri(fallback.c_str());
      });
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                         kFileManagerTimeoutMs, nullptr, ready.callback, ready.data);
  return true;
}

bool openWithDefaultHandler(const std::string& url) {
  const GCharPtr scheme(g_uri_parse_scheme(url.c_str()));
  if (!scheme) return false;
  // Only a scheme with a handler is handed on.
  const auto handler =
      GObjectPtr<GAppInfo>::adopt(g_app_info_get_default_for_uri_scheme(scheme.get()));
  if (!handler) return false;
  launchDefaultForUri(url.c_str());
  return true;
}

bool openWithDefaultApplication(const std::string& path) {
  const auto file = GObjectPtr<GFile>::adopt(g_file_new_for_path(path.c_str()));
  GErrorSlot noHandler;
  const auto application = GObjectPtr<GAppInfo>::adopt(
      g_file_query_default_handler(file.get(), nullptr, noHandler.out()));
  if (!application) return false;
  const GCharPtr uri(g_file_get_uri(file.get()));
  launchDefaultForUri(uri.get());
  return true;
}

}  // namespace ruvu::desktop
