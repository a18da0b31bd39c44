#include "window/page_keeper.h"

#include <algorithm>
#include <chrono>
#include <variant>

#include "ground/address_rules.h"
#include "ground/continuations.h"
#include "ground/settings.h"
#include "ground/texts.h"
#include "window/navigation.h"
#include "window/page_connections.h"
#include "window/zoom.h"

namespace ruvu {
namespace {

using platform::ScriptResult;

constexpr std::chrono::seconds kLoadTimeout{60};

// The question put to a web process that may be hung, and how long it has to answer: far
// longer than a free main thread needs, far shorter than a check's own limit. With the
// check's own fifteen seconds unanswered before it, a hung page is replaced within half a
// minute of the check it left unanswered.
constexpr const char* kStillThereScript = "return 'here';";
constexpr std::chrono::seconds kStillThereLimit{5};

}  // namespace

void PageKeeper::webViewMade() {
  // The engine starts every page at the actual size; a stored level is applied over it.
  zoomLevel_ = storedZoomLevel(platform_.settings);
  if (zoomLevel_ != kActualSize && record_.web) record_.web->setZoomLevel(zoomLevel_);
}

void PageKeeper::open(const std::string& path) {
  // The previous desk's data is being cleared: the new desk opens once it is gone.
  if (clearing_ || !record_.base || !record_.web) return;
  if (const auto address = deskAddress(path, *record_.base)) {
    recovery_.loadStarted();
    record_.web->load(*address, kLoadTimeout);
  }
}

void PageKeeper::bringBackIfDue() {
  if (recovery_.reloadDue()) recoverPage();
}

void PageKeeper::recoverPage() {
  record_.pollInFlight = false;
  open("/app");
}

platform::PolicyDecision PageKeeper::decidePolicy(const platform::NavigationAction& action) {
  if (!record_.base) return platform::PolicyDecision::Cancel;
  switch (decideNavigation(action, *record_.base)) {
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

void PageKeeper::createWebView(const platform::NavigationAction& action) {
  if (opensExternallyInsteadOfWindow(action)) {
    platform_.workspace.openURL(handOffAddress(*action.url));
  }
}

void PageKeeper::didFinishNavigation() {
  foundHolding_ = 0;
  if (record_.hasDeskPage()) {
    recovery_.pageShown();
  } else {
    recovery_.loadEnded();
  }
  record_.pollInFlight = false;
  mediator_.pageLoaded();
}

void PageKeeper::didFailProvisionalNavigation() {
  recovery_.loadEnded();
  record_.showStatus(texts::kUnavailable);
  record_.pollInFlight = false;
}

void PageKeeper::didFailNavigation() {
  recovery_.loadEnded();
  // A page that failed part-way still shows the desk; only a failure that left none is one.
  if (!record_.hasDeskPage()) record_.showStatus(texts::kUnavailable);
}

void PageKeeper::webProcessTerminated() {
  record_.pollInFlight = false;
  record_.showStatus(texts::kUnavailable);
  if (recovery_.processDied()) recoverPage();
}

// A page that leaves a check unanswered for a while may be hung (a busy script), or only be
// waiting on a network gone silent. A web process that no longer answers is ended, and
// the page comes back as after a crash. The engine notices a process that stopped
// answering only while it waits on it for something (input, a load), so the process is
// also asked directly: a script that does nothing is answered at once by a process whose
// main thread is free, and a process that leaves it unanswered is hung.
void PageKeeper::askIfHung() {
  // A page waiting on the user's answer to its own question is left to the user.
  if (!record_.web || record_.web->isWaitingOnUser()) return;
  if (!record_.web->isWebProcessResponsive()) {
    record_.web->terminateWebProcess();
    return;
  }
  record_.web->callAsyncJavaScript(
      kStillThereScript, kStillThereLimit,
      weakly(weak_from_this(), &PageKeeper::stillThereAnswered, recovery_.processesDied()));
}

void PageKeeper::stillThereAnswered(int asked, const ScriptResult& result) {
  if (!record_.web) return;
  const auto* error = std::get_if<platform::ScriptError>(&result);
  if (error == nullptr || !error->timedOut) {  // it answered
    answersButHoldsConnections();
    return;
  }
  // The process asked has died meanwhile: its successor was not asked.
  if (recovery_.processesDied() != asked) return;
  // It put a question to the user meanwhile (a dialog, print), and waits on the answer.
  if (record_.web->isWaitingOnUser()) return;
  record_.web->terminateWebProcess();
}

// The page answers, yet the check is still out: the desk may be slow, or the page's own
// requests (event streams, long polls) may hold every connection the engine opens to the
// desk, so that the check's request waits behind them for good. In the latter case the
// checks go on by stopping the page's requests first; should the page still hold them all
// the next time it is found so, it is loaded again, but only while the agent is not at the
// window (a reload would lose what they are typing).
void PageKeeper::answersButHoldsConnections() {
  if (!record_.base || !holdsEveryConnection(record_.web->requestsUnderWay(), *record_.base)) {
    return;
  }
  mediator_.pageHoldsConnections();
  if (++foundHolding_ > 1 && !windowInFront()) recoverPage();
}

bool PageKeeper::windowInFront() const {
  return record_.window && record_.window->isVisible() && record_.window->isActive();
}

// A file may come only from the desk, and only when the user's own click or key asked
// for it: a page script cannot fill the download folder on its own.
bool PageKeeper::mayDownload(const platform::NavigationAction& action) const {
  if (!action.userGesture || !action.url || !record_.base) return false;
  return isSameOriginText(*action.url, *record_.base);
}

void PageKeeper::connection() {
  const auto answer = platform_.alerts.runModal({
      .message = texts::kConnectTitle,
      .informative = texts::fill(texts::kConnectAddress, {{"address", kDefaultServiceAddress}}),
      .buttons = {texts::kConnect, texts::kCancel},
      .accessory =
          platform::AlertSpec::Field{.text = record_.baseText(), .width = 370, .height = 28},
  });
  if (answer.button != platform::kAlertFirstButton) return;

  auto accepted = validatedURL(answer.fieldText);
  if (!accepted) {
    platform_.alerts.runModal({
        .message = texts::kUseHttpsTitle,
        .informative = texts::kUseHttpsText,
        .buttons = {},
    });
    return;
  }

  const std::string previous = record_.baseText();
  record_.base = *std::move(accepted);
  record_.identity.reset();
  record_.cursor.reset();
  record_.pollInFlight = false;
  platform_.settings.setString(kServiceURLKey, record_.baseText());
  record_.showStatus(texts::kSignInToDesk);
  mediator_.showWindow();
  if (record_.baseText() == previous || !record_.web) {
    open("/app");
    return;
  }
  // Another desk: the previous desk's page is unloaded and its cookies and website data
  // go before the new desk loads, so nothing of one desk's session reaches the other (not
  // even what the old page would write again while the data goes), and the new desk's
  // first cookies are never caught by the clearing. Nothing loads meanwhile.
  clearing_ = true;
  record_.web->clearWebsiteData(weakly(weak_from_this(), &PageKeeper::openDeskAfterClearing));
}

void PageKeeper::openDeskAfterClearing() {
  clearing_ = false;
  open("/app");
}

void PageKeeper::setZoomLevel(double level) {
  zoomLevel_ = std::clamp(level, kSmallestZoom, kLargestZoom);
  if (record_.web) record_.web->setZoomLevel(zoomLevel_);
  platform_.settings.setString(kZoomLevelKey, zoomLevelText(zoomLevel_));
}

}  // namespace ruvu
