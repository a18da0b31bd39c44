// The program's extension in the web process. The program's checks run here rather than
// through the web view's own script calls, which the engine runs as if the user had clicked
// (the page's window would get the user's activation while a check's fetch is pending, and
// with it pickers and pop-ups). JavaScriptCore evaluation from an extension carries no user
// gesture. This module is loaded by every web process of the program's web context, and
// links nothing of the program but the header-only GLib helpers.

#include <webkit2/webkit-web-extension.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ground/identity.h"
#include "linux/glib/callbacks.h"
#include "linux/glib/glib_ptr.h"
#include "linux/glib/signals.h"
#include "linux/web/script_messages.h"

namespace ruvu::desktop {
namespace {

namespace messages = script_messages;

// One message waiting for its script's promise to settle: it is answered exactly once,
// whichever of the promise's two ends comes (a navigation that drops the page's context
// may leave both unrun; the program's own time limit covers that).
class PendingReply {
 public:
  explicit PendingReply(WebKitUserMessage* message)
      : message_(GObjectPtr<WebKitUserMessage>::retain(message)) {}

  void send(const char* kind, const std::string& text) {
    const auto message = std::exchange(message_, GObjectPtr<WebKitUserMessage>());
    if (!message) return;
    webkit_user_message_send_reply(
        message.get(),
        webkit_user_message_new(messages::kRunScript,
                                g_variant_new(messages::kReplyType, kind, text.c_str())));
  }

  void settled(JSCValue* value) {
    if (value == nullptr || !jsc_value_is_string(value)) {
      send(messages::kOtherValue, "");
      return;
    }
    const GCharPtr text(jsc_value_to_string(value));
    send(messages::kText, text ? text.get() : "");
  }

  void rejected(JSCValue* reason) {
    const GCharPtr text(reason != nullptr ? jsc_value_to_string(reason) : nullptr);
    send(messages::kError, text ? text.get() : "The script's promise was rejected");
  }

 private:
  GObjectPtr<WebKitUserMessage> message_;
};

// Runs the program's scripts in its own script world of each page's main frame: the
// page's document, origin and cookies, none of the page's globals.
class ScriptRunner {
 public:
  explicit ScriptRunner(WebKitWebExtension* extension)
      : world_(GObjectPtr<WebKitScriptWorld>::adopt(
            webkit_script_world_new_with_name(identity::kFolderName))),
        pageCreated_(
            connectSignal(extension, "page-created",
                          [this](WebKitWebExtension*, WebKitWebPage* page) { watch(page); })) {}

 private:
  void watch(WebKitWebPage* page) {
    pages_.push_back(connectSignal(page, "user-message-received",
                                   [this](WebKitWebPage* source, WebKitUserMessage* message) {
                                     return received(source, message);
                                   }));
  }

  gboolean received(WebKitWebPage* page, WebKitUserMessage* message) {
    if (g_strcmp0(webkit_user_message_get_name(message), messages::kRunScript) != 0) {
      return FALSE;  // not ours: the engine answers it as unhandled
    }
    auto reply = std::make_shared<PendingReply>(message);
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (parameters == nullptr ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE(messages::kRunScriptType))) {
      reply->send(messages::kError, "The script request was not understood");
      return TRUE;
    }
    const char* body = nullptr;
    g_variant_get(parameters, "(&s)", &body);
    run(page, body, reply);
    return TRUE;
  }

  void run(WebKitWebPage* page, const std::string& body,
           const std::shared_ptr<PendingReply>& reply) {
    WebKitFrame* frame = mainFrame(page);
    const auto context = GObjectPtr<JSCContext>::adopt(
        frame != nullptr ? webkit_frame_get_js_context_for_script_world(frame, world_.get())
                         : nullptr);
    if (!context) {
      reply->send(messages::kError, "The page has no script context");
      return;
    }
    const std::string source = "(async function(){" + body + "\n})()";
    const auto promise = GObjectPtr<JSCValue>::adopt(
        jsc_context_evaluate(context.get(), source.c_str(), static_cast<gssize>(source.size())));
    if (failed(context.get(), *reply)) return;

    const auto fulfilled =
        function(context.get(), [reply](JSCValue* value) { reply->settled(value); });
    const auto rejected =
        function(context.get(), [reply](JSCValue* reason) { reply->rejected(reason); });
    const auto chained = GObjectPtr<JSCValue>::adopt(
        jsc_value_object_invoke_method(promise.get(), "then", JSC_TYPE_VALUE, fulfilled.get(),
                                       JSC_TYPE_VALUE, rejected.get(), G_TYPE_NONE));
    failed(context.get(), *reply);
  }

  // WebKitGTK 2.50 marks the page's main frame getter deprecated (frames may come to live in
  // other processes) but offers nothing in its place for a page that a user message names;
  // the desk page's main frame always lives in the page's own process.
  static WebKitFrame* mainFrame(WebKitWebPage* page) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return webkit_web_page_get_main_frame(page);
#pragma GCC diagnostic pop
  }

  // A JavaScript function of one argument that runs `handler`.
  template <typename Handler>
  static GObjectPtr<JSCValue> function(JSCContext* context, Handler handler) {
    const auto call = ownedCallback(std::move(handler));
    return GObjectPtr<JSCValue>::adopt(jsc_value_new_function(
        context, nullptr, call.callback, call.data, call.destroy, G_TYPE_NONE, 1, JSC_TYPE_VALUE));
  }

  // Whether evaluating threw: the reply then carries the exception's message.
  static bool failed(JSCContext* context, PendingReply& reply) {
    JSCException* exception = jsc_context_get_exception(context);
    if (exception == nullptr) return false;
    const char* text = jsc_exception_get_message(exception);
    reply.send(messages::kError, text != nullptr ? text : "The script threw");
    jsc_context_clear_exception(context);
    return true;
  }

  GObjectPtr<WebKitScriptWorld> world_;
  SignalConnection pageCreated_;
  std::vector<SignalConnection> pages_;
};

}  // namespace
}  // namespace ruvu::desktop

// The engine's entry point: the runner lives as long as the extension object, which owns it.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  using ruvu::desktop::ScriptRunner;
  g_object_set_data_full(
      G_OBJECT(extension), "ruvu-script-runner",
      ruvu::desktop::releaseToUserData(std::make_unique<ScriptRunner>(extension)),
      &ruvu::desktop::destroyUserData<ScriptRunner>);
}
