#include "linux/web/web_view.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "linux/glib/callbacks.h"
#include "linux/glib/toolkit_quirks.h"
#include "linux/glib/widgets.h"

namespace ruvu::desktop {

namespace {

constexpr const char* kDataFolder = "keldan-ruvu";

std::string userFolder(const char* base) {
  GCharPtr path(g_build_filename(base, kDataFolder, nullptr));
  g_mkdir_with_parents(path.get(), 0700);
  return path.get();
}

platform::NavigationAction navigationAction(WebKitNavigationAction* action) {
  platform::NavigationAction result;
  if (action == nullptr) return result;
  if (WebKitURIRequest* request = webkit_navigation_action_get_request(action)) {
    const char* uri = webkit_uri_request_get_uri(request);
    if (uri != nullptr && *uri != '\0') result.url = uri;
  }
  result.type =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED
          ? platform::NavigationType::LinkActivated
          : platform::NavigationType::Other;
  return result;
}

// One running script. Its answer and its time limit race; whichever comes first hands
// the result over, and the other finds nothing left to do. The engine's callback owns it;
// the time limit only looks at it.
struct ScriptCall {
  std::function<void(platform::ScriptResult)> done;
  GObjectPtr<GCancellable> cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  ScopedSource timeLimit;

  void finish(platform::ScriptResult result) {
    if (auto handOver = std::exchange(done, nullptr)) handOver(std::move(result));
  }
};

// WebKitGTK puts no time limit on the page's own network requests, so a fetch on a
// connection that went silent would never settle: past the limit the script is given up
// (and cancelled) with an error.
gboolean onScriptTimeLimit(gpointer data) {
  auto* const weak = static_cast<std::weak_ptr<ScriptCall>*>(data);
  guarded([&] {
    if (const auto call = weak->lock()) {
      call->timeLimit.release();  // this source ends itself by returning G_SOURCE_REMOVE
      g_cancellable_cancel(call->cancellable.get());
      call->finish(platform::ScriptError{"The script did not answer in time"});
    }
  });
  return G_SOURCE_REMOVE;
}

platform::ScriptResult scriptResult(WebKitWebView* view, GAsyncResult* result) {
  GErrorSlot error;
  const auto value = GObjectPtr<JSCValue>::adopt(
      webkit_web_view_call_async_javascript_function_finish(view, result, error.out()));
  if (!value) {
    return platform::ScriptError{error ? error.get()->message : "The script gave no result"};
  }
  if (!jsc_value_is_string(value.get())) return platform::ScriptValue{};
  const GCharPtr text(jsc_value_to_string(value.get()));
  return platform::ScriptValue{std::string(text ? text.get() : "")};
}

void onScriptDone(GObject* source, GAsyncResult* result, gpointer data) {
  const auto call = adoptUserData<std::shared_ptr<ScriptCall>>(data);
  guarded([&] {
    (*call)->timeLimit.remove();
    auto outcome = scriptResult(WEBKIT_WEB_VIEW(source), result);
    (*call)->finish(std::move(outcome));
  });
}

}  // namespace

DesktopWebView::DesktopWebView(std::weak_ptr<platform::WebViewDelegate> delegate)
    : delegate_(std::move(delegate)),
      context_(quirks::makePersistentWebContext(userFolder(g_get_user_data_dir()),
                                                userFolder(g_get_user_cache_dir()))),
      view_(ownWidget(WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context_.get())))) {
  GtkWidget* widget = GTK_WIDGET(view_.get());
  gtk_widget_set_hexpand(widget, TRUE);
  gtk_widget_set_vexpand(widget, TRUE);
  gtk_widget_show(widget);

  decidePolicy_ = SignalConnection(
      widget, g_signal_connect(widget, "decide-policy", G_CALLBACK(onDecidePolicy), this));
  create_ =
      SignalConnection(widget, g_signal_connect(widget, "create", G_CALLBACK(onCreate), this));
  loadChanged_ = SignalConnection(
      widget, g_signal_connect(widget, "load-changed", G_CALLBACK(onLoadChanged), this));
  loadFailed_ = SignalConnection(
      widget, g_signal_connect(widget, "load-failed", G_CALLBACK(onLoadFailed), this));
  permissionRequest_ = SignalConnection(
      widget,
      g_signal_connect(widget, "permission-request", G_CALLBACK(onPermissionRequest), this));
}

DesktopWebView::~DesktopWebView() = default;

void DesktopWebView::load(const std::string& url, std::chrono::seconds timeout) {
  loadTimeout_.remove();
  webkit_web_view_load_uri(view_.get(), url.c_str());
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(timeout);
  if (milliseconds.count() > 0) {
    loadTimeout_ = ScopedSource(g_timeout_add_full(G_PRIORITY_DEFAULT,
                                                   static_cast<guint>(milliseconds.count()),
                                                   onLoadTimeout, this, nullptr));
  }
}

std::optional<std::string> DesktopWebView::url() const {
  const char* uri = webkit_web_view_get_uri(view_.get());
  if (uri == nullptr || *uri == '\0') return std::nullopt;
  return std::string(uri);
}

void DesktopWebView::callAsyncJavaScript(const std::string& body, std::chrono::seconds timeLimit,
                                         std::function<void(platform::ScriptResult)> done) {
  auto call = std::make_shared<ScriptCall>();
  call->done = std::move(done);
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(timeLimit);
  call->timeLimit = ScopedSource(g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::int64_t>(milliseconds.count(), 0)),
      onScriptTimeLimit, releaseToUserData(std::make_unique<std::weak_ptr<ScriptCall>>(call)),
      destroyUserData<std::weak_ptr<ScriptCall>>));
  GCancellable* const cancellable = call->cancellable.get();
  // No arguments, no world name (the page's own world), no source address.
  webkit_web_view_call_async_javascript_function(
      view_.get(), body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr,
      cancellable, onScriptDone,
      releaseToUserData(std::make_unique<std::shared_ptr<ScriptCall>>(std::move(call))));
}

gboolean DesktopWebView::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer self) {
  auto* web = static_cast<DesktopWebView*>(self);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      web->decideNavigation(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      web->decideNewWindow(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      return TRUE;
    default:
      return FALSE;  // responses: the engine's own decision
  }
}

void DesktopWebView::decideNavigation(WebKitNavigationPolicyDecision* decision) {
  // A delegate that is gone, or that fails, lets nothing through.
  const auto answer = guardedOr(platform::PolicyDecision::Cancel, [&] {
    const auto delegate = delegate_.lock();
    if (!delegate) return platform::PolicyDecision::Cancel;
    return delegate->decidePolicy(
        navigationAction(webkit_navigation_policy_decision_get_navigation_action(decision)));
  });
  if (answer == platform::PolicyDecision::Allow) {
    webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
  } else {
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  }
}

void DesktopWebView::decideNewWindow(WebKitNavigationPolicyDecision* decision) {
  guarded([&] {
    const auto action =
        navigationAction(webkit_navigation_policy_decision_get_navigation_action(decision));
    newWindowAnswered_ = action.url.value_or("");
    forgetNewWindow_ = ScopedSource(g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
          auto* web = static_cast<DesktopWebView*>(data);
          web->forgetNewWindow_.release();
          web->newWindowAnswered_.reset();
          return G_SOURCE_REMOVE;
        },
        this, nullptr));
    if (const auto delegate = delegate_.lock()) delegate->createWebView(action);
  });
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
}

GtkWidget* DesktopWebView::onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
  guarded([&] {
    auto* web = static_cast<DesktopWebView*>(self);
    const auto request = navigationAction(action);
    const bool answered = web->newWindowAnswered_ == request.url.value_or("");
    web->newWindowAnswered_.reset();
    web->forgetNewWindow_.remove();
    if (answered) return;
    if (const auto delegate = web->delegate_.lock()) delegate->createWebView(request);
  });
  return nullptr;  // never a second web view
}

void DesktopWebView::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  guarded([&] {
    auto* web = static_cast<DesktopWebView*>(self);
    if (event == WEBKIT_LOAD_COMMITTED) web->loadTimeout_.remove();
    if (event != WEBKIT_LOAD_FINISHED) return;
    web->loadTimeout_.remove();
    if (std::exchange(web->failed_, false)) return;  // the end of a failed load
    if (const auto delegate = web->delegate_.lock()) delegate->didFinishNavigation();
  });
}

gboolean DesktopWebView::onLoadFailed(WebKitWebView*, WebKitLoadEvent event, gchar*, GError* error,
                                      gpointer self) {
  return guardedOr(FALSE, [&]() -> gboolean {
    auto* web = static_cast<DesktopWebView*>(self);
    web->loadTimeout_.remove();
    web->failed_ = true;
    if (event == WEBKIT_LOAD_COMMITTED) return FALSE;  // after the commit: the engine's way
    if (quirks::isRefusedByPolicy(error)) return TRUE;
    if (const auto delegate = web->delegate_.lock()) delegate->didFailProvisionalNavigation();
    return TRUE;  // the window shows its own status, not the engine's error page
  });
}

gboolean DesktopWebView::onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request,
                                             gpointer) {
  if (!quirks::isPagePermissionToDeny(request)) return FALSE;
  webkit_permission_request_deny(request);
  return TRUE;
}

gboolean DesktopWebView::onLoadTimeout(gpointer self) {
  auto* web = static_cast<DesktopWebView*>(self);
  web->loadTimeout_.release();
  // Stopping before the commit ends the load as a provisional failure.
  webkit_web_view_stop_loading(web->view_.get());
  return G_SOURCE_REMOVE;
}

}  // namespace ruvu::desktop
