// Keeping a desk page up: bringing it back when none is shown, the web process's death,
// a page that stopped answering, and the header's word on the desk.
#include "ground/address_rules.h"
#include "shell/ruvu_app.h"
#include "ground/texts.h"

#include <chrono>
#include <variant>

namespace ruvu {
namespace {

using platform::ScriptResult;

// The question put to a web process that may be hung, and how long it has to answer: far
// longer than a free main thread needs, far shorter than a check's own limit.
constexpr const char* kStillThereScript = "return 'here';";
constexpr std::chrono::seconds kStillThereLimit{10};

}  // namespace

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
  if (!failure.askIfHung || !web) return;
  // A page that lets two checks in a row time out may be hung (a busy script), or only be
  // waiting on a network gone silent. A web process that no longer answers is ended, and
  // the page comes back as after a crash. The engine notices a process that stopped
  // answering only while it waits on it for something (input, a load), so the process is
  // also asked directly: a script that does nothing is answered at once by a process whose
  // main thread is free, and a process that leaves it unanswered is hung.
  if (!web->isWebProcessResponsive()) {
    web->terminateWebProcess();
    return;
  }
  web->callAsyncJavaScript(
      kStillThereScript, kStillThereLimit,
      [weak = weak_from_this(), asked = recovery_.processesDied()](const ScriptResult& result) {
        const auto self = weak.lock();
        if (!self || !self->web) return;
        const auto* error = std::get_if<platform::ScriptError>(&result);
        if (error == nullptr || !error->timedOut) return;  // it answered
        // The process asked has died meanwhile: its successor was not asked.
        if (self->recovery_.processesDied() != asked) return;
        self->web->terminateWebProcess();
      });
}

}  // namespace ruvu
