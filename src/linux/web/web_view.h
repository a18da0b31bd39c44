#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "linux/glib/glib_ptr.h"
#include "platform/web_view.h"

namespace ruvu::desktop {

// A WebKitWebView with persistent website data under $XDG_DATA_HOME/keldan-ruvu and
// $XDG_CACHE_HOME/keldan-ruvu, whose navigation questions and load reports go to the
// delegate. It never opens a second view, and it refuses the page's own requests for
// notifications, location, camera and microphone.
class DesktopWebView final : public platform::WebView {
 public:
  explicit DesktopWebView(std::weak_ptr<platform::WebViewDelegate> delegate);
  DesktopWebView(const DesktopWebView&) = delete;
  DesktopWebView& operator=(const DesktopWebView&) = delete;
  ~DesktopWebView() override;

  void load(const std::string& url, std::chrono::seconds timeout) override;
  std::optional<std::string> url() const override;
  void callAsyncJavaScript(const std::string& body, std::chrono::seconds timeLimit,
                           std::function<void(platform::ScriptResult)> done) override;

  GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }

 private:
  static gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* onCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean onLoadFailed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                               GError* error, gpointer self);
  static gboolean onPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request,
                                      gpointer self);
  static gboolean onLoadTimeout(gpointer self);

  void decideNavigation(WebKitNavigationPolicyDecision* decision);
  void decideNewWindow(WebKitNavigationPolicyDecision* decision);

  std::weak_ptr<platform::WebViewDelegate> delegate_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitWebView> view_;
  // Set by load-failed and used up by the load-changed FINISHED that follows it.
  bool failed_ = false;
  // The address of the new-window request answered in decide-policy during this turn of
  // the main loop, so that a `create` for the same request is not reported twice.
  std::optional<std::string> newWindowAnswered_;
  ScopedSource forgetNewWindow_;
  ScopedSource loadTimeout_;
  SignalConnection decidePolicy_;
  SignalConnection create_;
  SignalConnection loadChanged_;
  SignalConnection loadFailed_;
  SignalConnection permissionRequest_;
};

}  // namespace ruvu::desktop
