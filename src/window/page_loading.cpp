#include <chrono>

#include "shell/address_rules.h"
#include "shell/ruvu_app.h"
#include "window/navigation.h"

namespace ruvu {
namespace {

constexpr std::chrono::seconds kLoadTimeout{60};

}  // namespace

bool RuvuApp::isSameOrigin(const boost::urls::url_view_base& url) const {
  return base && ruvu::isSameOrigin(url, *base);
}

void RuvuApp::open(const std::string& path) {
  if (!base || !web) return;
  if (const auto address = deskAddress(path, *base)) web->load(*address, kLoadTimeout);
}

void RuvuApp::showInbox() {
  showWindow();
  open("/app");
}

platform::PolicyDecision RuvuApp::decidePolicy(const platform::NavigationAction& action) {
  if (!base) return platform::PolicyDecision::Cancel;
  switch (decideNavigation(action, *base)) {
    case NavigationOutcome::Allow:
      return platform::PolicyDecision::Allow;
    case NavigationOutcome::OpenExternallyAndCancel:
      platform_.workspace.openURL(*action.url);
      return platform::PolicyDecision::Cancel;
    case NavigationOutcome::Cancel:
      break;
  }
  return platform::PolicyDecision::Cancel;
}

void RuvuApp::createWebView(const platform::NavigationAction& action) {
  if (opensExternallyInsteadOfWindow(action)) platform_.workspace.openURL(*action.url);
}

void RuvuApp::didFinishNavigation() {
  pollInFlight = false;
  poll();
}

void RuvuApp::didFailProvisionalNavigation() {
  if (statusLabel) statusLabel->setText("Ruvu unavailable · check connection settings");
  pollInFlight = false;
}

}  // namespace ruvu
