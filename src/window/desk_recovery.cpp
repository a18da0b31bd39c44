// Keeping a desk page up: bringing it back when none is shown, the web process's death,
// a page that stopped answering, and the header's word on the desk.
#include "shell/address_rules.h"
#include "shell/ruvu_app.h"
#include "shell/texts.h"

namespace ruvu {

bool RuvuApp::hasDeskPage() const {
  if (!web || !base || !web->hasCommittedPage()) return false;
  const auto page = web->url();
  return page && isSameOriginText(*page, *base);
}

void RuvuApp::recoverPage() {
  pollInFlight = false;
  open("/app");
}

void RuvuApp::showStatus(const std::string& text) {
  if (statusLabel) statusLabel->setText(text);
}

void RuvuApp::tick() {
  recovery_.tick();
  health_.tick();
  if (hasDeskPage()) {
    poll();
  } else if (recovery_.reloadDue()) {
    recoverPage();
  }
}

void RuvuApp::networkChanged(bool available) {
  if (available) woke();
}

void RuvuApp::didFailNavigation() {
  recovery_.loadEnded();
  // A page that failed part-way still shows the desk; only a failure that left none is one.
  if (!hasDeskPage()) showStatus(texts::kUnavailable);
}

void RuvuApp::webProcessTerminated() {
  pollInFlight = false;
  showStatus(texts::kUnavailable);
  if (recovery_.processDied()) recoverPage();
}

void RuvuApp::checkFailed(bool timedOut) {
  const auto failure = health_.failed(timedOut);
  if (failure.unavailable) showStatus(texts::kUnavailable);
  // A page that lets two checks in a row time out may be hung (a busy script); a web
  // process that no longer answers is ended, and the page comes back as after a crash.
  if (failure.askIfHung && web && !web->isWebProcessResponsive()) web->terminateWebProcess();
}

}  // namespace ruvu
