#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "linux/glib/glib_ptr.h"
#include "linux/glib/signals.h"
#include "linux/web/context_menu.h"
#include "linux/web/downloads.h"
#include "linux/web/page_prompts.h"
#include "linux/web/page_requests.h"
#include "linux/web/page_rights.h"
#include "platform/web_view.h"

namespace ruvu::desktop {

// A WebKitWebView with persistent website data under $XDG_DATA_HOME/keldan-ruvu and
// $XDG_CACHE_HOME/keldan-ruvu, whose navigation questions and load reports go to the
// delegate. It never opens a second view, and it refuses the page's own requests for
// notifications, location, camera and microphone.
class DesktopWebView final : public platform::WebView {
 public:
  // `extensionFolder` holds the program's web process extension, which runs its scripts.
  DesktopWebView(std::weak_ptr<platform::WebViewDelegate> delegate,
                 const std::string& extensionFolder);
  DesktopWebView(const DesktopWebView&) = delete;
  DesktopWebView& operator=(const DesktopWebView&) = delete;
  ~DesktopWebView() override;

  void load(const std::string& url, std::chrono::seconds timeout) override;
  std::optional<std::string> url() const override;
  bool hasCommittedPage() const override { return committed_; }
  bool isWebProcessResponsive() const override;
  bool isWaitingOnUser() const override { return prompts_ && prompts_->waitingOnUser(); }
  void terminateWebProcess() override;
  std::vector<std::string> requestsUnderWay() const override { return requests_->underWay(); }
  void setZoomLevel(double level) override;
  void clearWebsiteData(std::function<void()> done) override;
  void callAsyncJavaScript(const std::string& body, std::chrono::seconds timeLimit,
                           std::function<void(platform::ScriptResult)> done) override;

  GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }

 private:
  // The handlers of the view's signals.
  gboolean decidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  void create(WebKitNavigationAction* action);
  void loadChanged(WebKitLoadEvent event);
  gboolean loadFailed(WebKitLoadEvent event, const GError* error);

  void decideNavigation(WebKitNavigationPolicyDecision* decision);
  void authenticationCancelled();
  void decideNewWindow(WebKitNavigationPolicyDecision* decision);

  std::weak_ptr<platform::WebViewDelegate> delegate_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitWebView> view_;
  // Set by load-failed and used up by the load-changed FINISHED that follows it.
  bool failed_ = false;
  // Set when the program stopped the load itself (its own time limit passed, or the
  // authentication it waited on was cancelled), so that its cancellation is a failure and
  // not a load replaced by another navigation.
  bool stoppedAsFailure_ = false;
  ScopedSource stopAfterAuthentication_;
  // A page was committed since the web process (re)started.
  bool committed_ = false;
  // The web process is being ended to unload the page before its website data is cleared.
  bool endingToClear_ = false;
  // The address of the new-window request answered in decide-policy during this turn of
  // the main loop, so that a `create` for the same request is not reported twice.
  std::optional<std::string> newWindowAnswered_;
  ScopedSource forgetNewWindow_;
  ScopedSource loadTimeout_;
  SignalConnection decidePolicy_;
  SignalConnection create_;
  SignalConnection loadChanged_;
  SignalConnection loadFailed_;
  std::unique_ptr<PageRights> rights_;
  SignalConnection processTerminated_;
  std::unique_ptr<PagePrompts> prompts_;
  std::unique_ptr<PageRequests> requests_;
  std::unique_ptr<PageDownloads> downloads_;
  std::unique_ptr<PageContextMenu> contextMenu_;
};

}  // namespace ruvu::desktop
