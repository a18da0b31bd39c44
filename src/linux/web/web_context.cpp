/*
 * Builds a WebKit context in dependency order: the data manager first, because the context accepts
 * one only at construction, then the sandbox and extension folder, and last the cookie file, set
 * through that same manager.
 */
#include "linux/web/web_context.h"

namespace ruvu::desktop {

GObjectPtr<WebKitWebContext> makePersistentWebContext(
    const std::string& dataDir, const std::string& cacheDir,
    WebKitMemoryPressureSettings* webProcessMemory, const std::string& extensionFolder) {
  auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", dataDir.c_str(), "base-cache-directory", cacheDir.c_str(), nullptr));
  auto context = GObjectPtr<WebKitWebContext>::adopt(WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(),
                   "memory-pressure-settings", webProcessMemory, nullptr)));
  webkit_web_context_set_sandbox_enabled(context.get(), TRUE);
  if (!extensionFolder.empty()) {
    // TRUE makes the folder read-only inside the sandbox, so a web process can load the extension
    // but not alter it.
    webkit_web_context_add_path_to_sandbox(context.get(), extensionFolder.c_str(), TRUE);
    webkit_web_context_set_web_extensions_directory(context.get(), extensionFolder.c_str());
  }
  // A dataDir of "/d" gives "/d/cookies.sqlite", so cookies stay out of the cache folder.
  GCharPtr cookieFile(g_build_filename(dataDir.c_str(), "cookies.sqlite", nullptr));
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager.get()), cookieFile.get(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return context;
}

}  // namespace ruvu::desktop
