#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ruvu::platform {

// Only a link click is told apart; every other kind of navigation is Other.
enum class NavigationType { LinkActivated = 0, Other = -1 };

struct NavigationAction {
  std::optional<std::string> url;  // absent when the request has no address
  NavigationType type = NavigationType::Other;
  // The engine saw the user's own input (a click or a key) behind it, not a script alone.
  bool userGesture = false;
};

// A download on its way to the user's download folder.
struct DownloadProgress {
  std::uint64_t id = 0;  // the same for every report of one download
  std::string fileName;
  std::uint64_t received = 0;             // bytes so far
  std::optional<std::uint64_t> expected;  // the announced size, when there is one
};

enum class PolicyDecision { Cancel = 0, Allow = 1 };

// What a page script handed back: a text, or some other value (`text` absent).
struct ScriptValue {
  std::optional<std::string> text;
};

// A script that threw, or whose promise was rejected.
struct ScriptError {
  std::string message;
  bool timedOut = false;  // the script had not answered within its time limit
};

using ScriptResult = std::variant<ScriptValue, ScriptError>;

// Answers the web view's navigation and window questions; all on the main thread.
class WebViewDelegate {
 public:
  WebViewDelegate() = default;
  WebViewDelegate(const WebViewDelegate&) = delete;
  WebViewDelegate& operator=(const WebViewDelegate&) = delete;
  virtual ~WebViewDelegate() = default;

  // Decides whether a navigation of any frame may go ahead.
  virtual PolicyDecision decidePolicy(const NavigationAction& action) = 0;
  // The page asked for a new window; no web view is ever made for it.
  virtual void createWebView(const NavigationAction& action) = 0;
  // A navigation finished loading.
  virtual void didFinishNavigation() = 0;
  // A navigation failed before its page was committed. A load cancelled because another
  // navigation replaced it is not reported.
  virtual void didFailProvisionalNavigation() = 0;
  // A navigation failed after its page was committed (the engine shows no error page).
  virtual void didFailNavigation() = 0;
  // The web process behind the view ended (crashed, killed, or ended by the program); the
  // view shows no page until the next load.
  virtual void webProcessTerminated() = 0;
  // Whether the page may save the file at `action.url` in the user's download folder.
  virtual bool mayDownload(const NavigationAction& action) {
    static_cast<void>(action);
    return false;
  }
  // The largest download kept, in bytes; a larger one is stopped and fails.
  virtual std::uint64_t downloadSizeLimit() { return std::uint64_t{2} << 30; }
  // Download `download.id` is under way as `download.fileName`; told when it starts and
  // now and then as data arrives.
  virtual void downloadProgress(const DownloadProgress& download) { static_cast<void>(download); }
  // Download `id` was saved whole as `path` (its file name `fileName`); `contentTypes` are
  // the MIME types it was taken for by its name and by its first bytes.
  virtual void downloadFinished(std::uint64_t id, const std::string& fileName,
                                const std::string& path,
                                const std::vector<std::string>& contentTypes) {
    static_cast<void>(id);
    static_cast<void>(fileName);
    static_cast<void>(path);
    static_cast<void>(contentTypes);
  }
  // Download `id`, meant for `fileName`, did not complete (it failed, was cut short, was
  // too large for the limit or the disk, or was cancelled); nothing of it is kept.
  virtual void downloadFailed(std::uint64_t id, const std::string& fileName) {
    static_cast<void>(id);
    static_cast<void>(fileName);
  }
};

// The web engine view that shows the desk.
class WebView {
 public:
  WebView() = default;
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;
  virtual ~WebView() = default;

  // Loads `url` with the protocol's cache policy and the given request timeout.
  virtual void load(const std::string& url, std::chrono::seconds timeout) = 0;
  // The address of the page shown, absent before any page has one.
  virtual std::optional<std::string> url() const = 0;
  // Whether a page has been committed since the web process last started (a failed first
  // load or a dead web process leaves none).
  virtual bool hasCommittedPage() const = 0;
  // Whether the web process still answers the view.
  virtual bool isWebProcessResponsive() const = 0;
  // Whether the page's script waits on a question put to the user (a dialog of the page's,
  // the print dialog): its web process answers nothing meanwhile, and is not hung.
  virtual bool isWaitingOnUser() const = 0;
  // Ends the web process; the view reports it as terminated.
  virtual void terminateWebProcess() = 0;
  // The addresses of the page's requests under way (its document, resources, fetches,
  // event streams, long polls), oldest first.
  virtual std::vector<std::string> requestsUnderWay() const = 0;
  // Removes every cookie and all website data the engine keeps (storage, caches, service
  // workers); `done` is called once on the main thread when it is gone. The page shown is
  // unloaded first (its web process ended, reported to nobody), so that nothing of it runs
  // while its data goes; the next load starts a new one.
  virtual void clearWebsiteData(std::function<void()> done) = 0;
  // Scales the page's content and text by `level` (1.0 is the page's own size).
  virtual void setZoomLevel(double level) = 0;
  // Runs `body` as the body of an async function in the main frame, in an isolated world
  // of the program's own (the page's document and cookies, none of its script globals),
  // without a user gesture (the page gains no activation from it);
  // `done` is called once on the main thread, with an error when the script has not
  // answered within `timeLimit`.
  virtual void callAsyncJavaScript(const std::string& body, std::chrono::seconds timeLimit,
                                   std::function<void(ScriptResult)> done) = 0;
};

}  // namespace ruvu::platform
