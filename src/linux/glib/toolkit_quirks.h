#pragma once

// The places where GLib, GTK 3 or WebKitGTK (4.1 API) need more than the obvious call, or
// differ between versions, kept together so that each adapter reads straight.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "linux/glib/glib_ptr.h"

namespace ruvu::desktop::quirks {

// GLib 2.74 renamed the empty flag set of GApplication and deprecated the old name.
#if GLIB_CHECK_VERSION(2, 74, 0)
inline constexpr GApplicationFlags kApplicationFlags = G_APPLICATION_DEFAULT_FLAGS;
#else
inline constexpr GApplicationFlags kApplicationFlags = G_APPLICATION_FLAGS_NONE;
#endif

// A web context whose website data (local storage, IndexedDB, cache, ...) lives under the
// two base folders. Two things WebKitGTK does not do by itself: cookies are kept in
// memory only unless the cookie manager is given a storage file, and the web process
// sandbox is off unless switched on, which only counts before the first web process.
// The web processes' memory pressure settings, when given, can only be set at construction.
inline GObjectPtr<WebKitWebContext> makePersistentWebContext(
    const std::string& dataDir, const std::string& cacheDir,
    WebKitMemoryPressureSettings* webProcessMemory = nullptr) {
  auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", dataDir.c_str(), "base-cache-directory", cacheDir.c_str(), nullptr));
  auto context = GObjectPtr<WebKitWebContext>::adopt(WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(),
                   "memory-pressure-settings", webProcessMemory, nullptr)));
  webkit_web_context_set_sandbox_enabled(context.get(), TRUE);
  GCharPtr cookieFile(g_build_filename(dataDir.c_str(), "cookies.sqlite", nullptr));
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager.get()), cookieFile.get(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return context;
}

// WebKitGTK reports a failed load twice: load-failed, then load-changed with
// WEBKIT_LOAD_FINISHED. Only a load that did not fail has really finished.
//
// WebKitGTK 4.1 requests carry no timeout of their own (WebKitURIRequest has none), so a
// load that must give up after a while is stopped by a timer of the web view; stopping
// before the commit ends as a provisional failure (WEBKIT_NETWORK_ERROR_CANCELLED).

// A navigation that the web view's own policy answer refused is no failure of the page:
// the program itself said no. WebKitGTK 2.50 reports nothing for it; should an engine
// report it as a load "interrupted by policy change", it is not passed on as a failure.
inline bool isRefusedByPolicy(const GError* error) {
  return error != nullptr && error->domain == WEBKIT_POLICY_ERROR &&
         error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE;
}

// libayatana-appindicator 0.5 falls back to a GtkStatusIcon where no StatusNotifier host
// runs, and then looks for the item's icon folder in the icon theme's search path with a
// loop that reads past the end of that list unless the folder is found in it. With the
// folder already on the search path the loop stops there.
inline void addIconFolderToTheme(const std::string& folder) {
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  if (theme == nullptr) return;
  gchar** path = nullptr;
  gint count = 0;
  gtk_icon_theme_get_search_path(theme, &path, &count);
  const GStrvPtr owned(path);
  for (gint i = 0; i < count; ++i) {
    if (folder == path[i]) return;
  }
  gtk_icon_theme_append_search_path(theme, folder.c_str());
}

// Presents a window, first handing GTK the activation token (X11 startup id or Wayland
// XDG activation token) that lets the window come forward over the application that had
// the focus. GTK takes the token only through gtk_window_set_startup_id.
inline void presentWindow(GtkWindow* window, const std::optional<std::string>& token) {
  if (token && !token->empty()) gtk_window_set_startup_id(window, token->c_str());
  gtk_window_present(window);
}

}  // namespace ruvu::desktop::quirks
