/*
 * Starts loads of desk pages, rules on navigations and reports how loads end. open() marks
 * recovery_ as loading, and a finished or provisionally failed load takes that mark off. Both
 * endings also clear pollInFlight, but only a finish polls at once.
 */
#include <chrono>

#include "shell/ruvu_app.h"
#include "ground/texts.h"
#include "window/navigation.h"

namespace ruvu {
namespace {

constexpr std::chrono::seconds kLoadTimeout{60};

}  // namespace

void RuvuApp::open(const std::string& path) {
  if (!base || !web) return;
  if (const auto address = deskAddress(path, *base)) {
    recovery_.loadStarted();
    web->load(*address, kLoadTimeout);
  }
}

void RuvuApp::showInbox() {
  showWindow();
  open("/app");
}

platform::PolicyDecision RuvuApp::decidePolicy(const platform::NavigationAction& action) {
  // With no desk address there is nothing to judge a target against, so the navigation is refused.
  if (!base) return platform::PolicyDecision::Cancel;
  switch (decideNavigation(action, *base)) {
    case NavigationOutcome::Allow:
      return platform::PolicyDecision::Allow;
    case NavigationOutcome::OpenExternallyAndCancel:
      platform_.workspace.openURL(handOffAddress(*action.url));
      return platform::PolicyDecision::Cancel;
    case NavigationOutcome::Cancel:
      break;
  }
  return platform::PolicyDecision::Cancel;
}

void RuvuApp::createWebView(const platform::NavigationAction& action) {
  if (opensExternallyInsteadOfWindow(action)) {
    platform_.workspace.openURL(handOffAddress(*action.url));
  }
}

void RuvuApp::didFinishNavigation() {
  if (hasDeskPage()) {
    recovery_.pageShown();
  } else {
    // The page that finished is not a desk page, so the grown back-off stays; pageShown() would
    // reset it to one tick.
    recovery_.loadEnded();
  }
  pollInFlight = false;
  poll();
}

void RuvuApp::didFailProvisionalNavigation() {
  recovery_.loadEnded();
  if (statusLabel) statusLabel->setText(texts::kUnavailable);
  pollInFlight = false;
}

}  // namespace ruvu
