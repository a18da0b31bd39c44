// A web process module that someone else planted where the program might look for its own
// extension: once loaded, every page it sees asks the desk for /planted-module-ran, so a
// test can tell from the desk's side that it ran. Written against the engine's plain C
// module API, as a stranger's module would be, not by the program's rules.

#include <webkit2/webkit-web-extension.h>

namespace {

void windowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* /*page*/, WebKitFrame* frame,
                         gpointer /*data*/) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* result = jsc_context_evaluate(context, "fetch('/planted-module-ran')", -1);
  g_object_unref(result);
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* /*extension*/) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(windowObjectCleared), nullptr);
}
