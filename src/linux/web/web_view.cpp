#include "linux/web/web_view.h"

#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "ground/identity.h"
#include "linux/glib/async.h"
#include "linux/glib/callbacks.h"
#include "linux/glib/sources.h"
#include "linux/glib/widgets.h"
#include "linux/web/page_rights.h"
#include "linux/web/script_messages.h"
#include "linux/web/spelling.h"
#include "linux/web/web_context.h"
#include "linux/web/web_view_tuning.h"

namespace ruvu::desktop {

namespace {

// The program's own folder under the user's data and cache folders.
constexpr const char* kDataFolder = identity::kFolderName;

// The folder for the website data (or cache) under `base`, made if missing, and closed to
// other users at every start: a folder made earlier by hand or by another program may
// have been left open, and the desk's sign-in cookies are kept in it.
std::string userFolder(const char* base) {
  GCharPtr path(g_build_filename(base, kDataFolder, nullptr));
  g_mkdir_with_parents(path.get(), 0700);
  GStatBuf status{};
  if (g_lstat(path.get(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid() &&
      (status.st_mode & 07777) != 0700) {
    g_chmod(path.get(), 0700);
  }
  return path.get();
}

// The web context of the program's one view: persistent website data, and memory pressure
// limits for the web and network processes it will start.
// Its web processes load the program's extension from `extensionFolder`, through which the
// program's scripts run.
GObjectPtr<WebKitWebContext> makeWebContext(const std::string& extensionFolder) {
  limitNetworkProcessMemory();
  const MemoryPressureSettingsPtr webProcessMemory = webProcessMemoryPressure();
  if (extensionFolder.empty()) {
    // Without it the checks fail (each script request goes unhandled) and the header soon
    // says the desk is unavailable; they never fall back to the view's own script calls,
    // which hand the page the user's activation.
    g_warning("%s: the web process extension was not found; the desk cannot be checked",
              identity::kFolderName);
  }
  return makePersistentWebContext(userFolder(g_get_user_data_dir()),
                                  userFolder(g_get_user_cache_dir()), webProcessMemory.get(),
                                  extensionFolder);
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
  result.userGesture = webkit_navigation_action_is_user_gesture(action) != FALSE;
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

// A navigation that the web view's own policy answer refused is no failure of the page:
// the program itself said no. WebKitGTK 2.50 reports nothing for it; should an engine
// report it as a load "interrupted by policy change", it is not passed on as a failure.
bool isRefusedByPolicy(const GError* error) {
  return error != nullptr && error->domain == WEBKIT_POLICY_ERROR &&
         error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE;
}

// The extension's answer to a script request (script_messages.h): the function's text, some
// other value, or the script's error; a request nobody in the web process handled (the
// extension missing) or that ended with the process is an error too.
platform::ScriptResult scriptReply(WebKitWebView* view, GAsyncResult* result) {
  namespace messages = script_messages;
  GErrorSlot error;
  const auto reply = GObjectPtr<WebKitUserMessage>::adopt(
      webkit_web_view_send_message_to_page_finish(view, result, error.out()));
  if (!reply) {
    return platform::ScriptError{error ? error.get()->message : "The script gave no result"};
  }
  GVariant* parameters = webkit_user_message_get_parameters(reply.get());
  if (parameters == nullptr ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE(messages::kReplyType))) {
    return platform::ScriptError{"The script's answer was not understood"};
  }
  const char* kind = nullptr;
  const char* text = nullptr;
  g_variant_get(parameters, "(&s&s)", &kind, &text);
  if (g_strcmp0(kind, messages::kText) == 0) return platform::ScriptValue{std::string(text)};
  if (g_strcmp0(kind, messages::kOtherValue) == 0) return platform::ScriptValue{};
  return platform::ScriptError{text};
}

}  // namespace

DesktopWebView::DesktopWebView(std::weak_ptr<platform::WebViewDelegate> delegate,
                               const std::string& extensionFolder)
    : delegate_(std::move(delegate)),
      context_(makeWebContext(extensionFolder)),
      view_(ownWidget(WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context_.get())))) {
  enableSpellChecking(context_.get());
  tuneWebViewSettings(view_.get());
  GtkWidget* widget = GTK_WIDGET(view_.get());
  gtk_widget_set_hexpand(widget, TRUE);
  gtk_widget_set_vexpand(widget, TRUE);
  gtk_widget_show(widget);

  decidePolicy_ =
      connectSignal(widget, "decide-policy",
                    [this](WebKitWebView*, WebKitPolicyDecision* decision,
                           WebKitPolicyDecisionType type) { return decidePolicy(decision, type); });
  create_ = connectSignal(widget, "create",
                          [this](WebKitWebView*, WebKitNavigationAction* action) -> GtkWidget* {
                            create(action);
                            return nullptr;  // never a second web view
                          });
  loadChanged_ =
      connectSignal(widget, "load-changed",
                    [this](WebKitWebView*, WebKitLoadEvent event) { loadChanged(event); });
  loadFailed_ = connectSignal(widget, "load-failed",
                              [this](WebKitWebView*, WebKitLoadEvent event, gchar*, GError* error) {
                                return loadFailed(event, error);
                              });
  rights_ = std::make_unique<PageRights>(view_.get());
  processTerminated_ = connectSignal(widget, "web-process-terminated",
                                     [this](WebKitWebView*, WebKitWebProcessTerminationReason) {
                                       committed_ = false;
                                       failed_ = false;
                                       loadTimeout_.remove();
                                       if (requests_) requests_->forget();
                                       // Ended to unload the page before its data goes: no
                                       // page is brought back for it.
                                       if (endingToClear_) return;
                                       if (const auto listener = delegate_.lock())
                                         listener->webProcessTerminated();
                                     });
  prompts_ = std::make_unique<PagePrompts>(view_.get(), [this] { authenticationCancelled(); });
  requests_ = std::make_unique<PageRequests>(view_.get());
  const GCharPtr ledger(
      g_build_filename(userFolder(g_get_user_data_dir()).c_str(), "downloads-under-way", nullptr));
  downloads_ =
      std::make_unique<PageDownloads>(context_.get(), view_.get(), delegate_, ledger.get());
  contextMenu_ = std::make_unique<PageContextMenu>(view_.get(), *downloads_);
}

DesktopWebView::~DesktopWebView() = default;

void DesktopWebView::load(const std::string& url, std::chrono::seconds timeout) {
  loadTimeout_.remove();
  stopAfterAuthentication_.remove();
  stoppedAsFailure_ = false;
  webkit_web_view_load_uri(view_.get(), url.c_str());
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(timeout);
  if (milliseconds.count() > 0) {
    // WebKitGTK 4.1 requests carry no timeout of their own (WebKitURIRequest has none), so
    // a timer of the web view gives up on the load. Stopping before the commit ends it as a
    // provisional failure (WEBKIT_NETWORK_ERROR_CANCELLED); stoppedAsFailure_ tells it apart
    // from a load that another navigation replaced.
    loadTimeout_ = afterDelay(milliseconds, [this] {
      // A load the page itself called off (it asked to stay) has nothing left to stop.
      if (webkit_web_view_is_loading(view_.get()) == FALSE) return;
      stoppedAsFailure_ = true;
      webkit_web_view_stop_loading(view_.get());
    });
  }
}

// A load that waited on an authentication, now cancelled, has failed: it is stopped from
// the main loop (not inside the engine's signal) and reported as a failure, never as a
// load replaced by another.
void DesktopWebView::authenticationCancelled() {
  stopAfterAuthentication_ = whenIdle([this] {
    if (webkit_web_view_is_loading(view_.get()) == FALSE) return;
    stoppedAsFailure_ = true;
    webkit_web_view_stop_loading(view_.get());
  });
}

bool DesktopWebView::isWebProcessResponsive() const {
  return webkit_web_view_get_is_web_process_responsive(view_.get()) != FALSE;
}

void DesktopWebView::terminateWebProcess() {
  webkit_web_view_terminate_web_process(view_.get());
}

// The page shown is unloaded first, by ending its web process: a page still running while
// its data goes (a script on a timer, a poll whose answers set cookies) would write its
// storage and cookies again after the clearing, and the next desk on the same host would
// get them. The engine reports the end at once, before the data manager is asked; a page
// that answers nothing keeps no request of the network process open either, since the
// network process drops a dead web process's loads before it reads the next request.
void DesktopWebView::clearWebsiteData(std::function<void()> done) {
  loadTimeout_.remove();
  stopAfterAuthentication_.remove();
  endingToClear_ = true;
  webkit_web_view_terminate_web_process(view_.get());
  endingToClear_ = false;
  WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(context_.get());
  const auto ready = asyncReady([done = std::move(done)](GObject* source, GAsyncResult* result) {
    GErrorSlot error;
    webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result,
                                             error.out());
    // Cleared or not, the desk is opened: a failure leaves no worse state than before.
    done();
  });
  webkit_website_data_manager_clear(manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, ready.callback,
                                    ready.data);
}

void DesktopWebView::setZoomLevel(double level) {
  webkit_web_view_set_zoom_level(view_.get(), level);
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
  // WebKitGTK puts no time limit on the page's own network requests, so a fetch on a
  // connection that went silent would never settle: past the limit the script is given up
  // (and cancelled) with an error.
  call->timeLimit = afterDelay(milliseconds, [weak = std::weak_ptr<ScriptCall>(call)] {
    if (const auto running = weak.lock()) {
      g_cancellable_cancel(running->cancellable.get());
      running->finish(
          platform::ScriptError{.message = "The script did not answer in time", .timedOut = true});
    }
  });
  GCancellable* const cancellable = call->cancellable.get();
  const auto ready = asyncReady([call = std::move(call)](GObject* source, GAsyncResult* result) {
    call->timeLimit.remove();
    call->finish(scriptReply(WEBKIT_WEB_VIEW(source), result));
  });
  // The program's extension runs the body in the main frame, in a script world of the
  // program's own: it shares the page's document, origin and cookies, but not its globals, so
  // a page that replaces fetch, JSON or a prototype can neither change what the script reads
  // nor see it. Evaluated there, the script carries no user gesture: the page gains no
  // activation from a check.
  webkit_web_view_send_message_to_page(
      view_.get(),
      webkit_user_message_new(script_messages::kRunScript,
                              g_variant_new(script_messages::kRunScriptType, body.c_str())),
      cancellable, ready.callback, ready.data);
}

gboolean DesktopWebView::decidePolicy(WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      decideNavigation(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      decideNewWindow(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      return TRUE;
    default:
      return FALSE;  // responses: the engine's own decision
  }
}

void DesktopWebView::decideNavigation(WebKitNavigationPolicyDecision* decision) {
  // A delegate that is gone, or that fails, lets nothing through.
  const auto action =
      navigationAction(webkit_navigation_policy_decision_get_navigation_action(decision));
  const auto answer = guardedOr(platform::PolicyDecision::Cancel, [&] {
    const auto delegate = delegate_.lock();
    if (!delegate) return platform::PolicyDecision::Cancel;
    return delegate->decidePolicy(action);
  });
  if (answer == platform::PolicyDecision::Allow) {
    // A download this navigation turns into takes its gesture.
    guarded([&] { downloads_->noteNavigation(action); });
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
    forgetNewWindow_ = whenIdle([this] { newWindowAnswered_.reset(); }, G_PRIORITY_DEFAULT_IDLE);
    if (const auto delegate = delegate_.lock()) delegate->createWebView(action);
  });
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
}

void DesktopWebView::create(WebKitNavigationAction* action) {
  const auto request = navigationAction(action);
  const bool answered = newWindowAnswered_ == request.url.value_or("");
  newWindowAnswered_.reset();
  forgetNewWindow_.remove();
  if (answered) return;
  if (const auto delegate = delegate_.lock()) delegate->createWebView(request);
}

void DesktopWebView::loadChanged(WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_COMMITTED) {
    loadTimeout_.remove();
    stopAfterAuthentication_.remove();
    committed_ = true;
  }
  if (event != WEBKIT_LOAD_FINISHED) return;
  loadTimeout_.remove();
  // WebKitGTK reports a failed load twice: load-failed, then load-changed with
  // WEBKIT_LOAD_FINISHED. Only a load that did not fail has really finished.
  if (std::exchange(failed_, false)) return;
  if (const auto delegate = delegate_.lock()) delegate->didFinishNavigation();
}

gboolean DesktopWebView::loadFailed(WebKitLoadEvent event, const GError* error) {
  loadTimeout_.remove();
  failed_ = true;
  const bool stoppedByProgram = std::exchange(stoppedAsFailure_, false);
  if (isRefusedByPolicy(error)) return TRUE;
  // A load cancelled because another navigation took its place is not a failure.
  if (!stoppedByProgram &&
      g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) != FALSE) {
    return TRUE;
  }
  if (const auto delegate = delegate_.lock()) {
    if (event == WEBKIT_LOAD_COMMITTED) {
      delegate->didFailNavigation();
    } else {
      delegate->didFailProvisionalNavigation();
    }
  }
  return TRUE;  // the window shows its own status, never the engine's error page
}

}  // namespace ruvu::desktop
