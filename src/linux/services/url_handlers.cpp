#include "linux/services/url_handlers.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "linux/glib/async.h"
#include "linux/glib/glib_ptr.h"

namespace ruvu::desktop {

namespace {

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
