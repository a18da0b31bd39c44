#pragma once

#include <memory>
#include <string>

#include "ground/record.h"
#include "platform/platform.h"
#include "window/page_recovery.h"

namespace ruvu {

// The desk page in the window: opening the desk's pages, what the page may navigate to,
// bringing the page back when none is shown (a failed load, a dead or hung web process),
// the desk's address (the connection dialog) and the page's zoom.
class PageKeeper final : public std::enable_shared_from_this<PageKeeper> {
 public:
  // What keeping the page needs from the rest of the program.
  class Mediator {
   public:
    // A page has finished loading (a desk page up again, another desk page, or none).
    virtual void pageLoaded() = 0;
    // The user changed the desk's address: bring the window forward.
    virtual void showWindow() = 0;
    // The page answers, but holds every connection to the desk, so the check it left out
    // waits behind its requests.
    virtual void pageHoldsConnections() = 0;

   protected:
    ~Mediator() = default;
  };

  PageKeeper(RuvuRecord& record, platform::Platform& platform, Mediator& mediator)
      : record_(record), platform_(platform), mediator_(mediator) {}

  // The web view was made: the stored zoom level is applied over the engine's own.
  void webViewMade();

  // Loads the desk page at `path` (a path on the desk, never another site).
  void open(const std::string& path);
  // One tick of the check timer has passed.
  void tick() { recovery_.tick(); }
  // A tick found no desk page: loads it again once the back-off has passed.
  void bringBackIfDue();
  // Loads the desk page again now.
  void recoverPage();
  // The page has left a check unanswered for a while: ends a web process that no longer
  // answers.
  void askIfHung();

  platform::PolicyDecision decidePolicy(const platform::NavigationAction& action);
  void createWebView(const platform::NavigationAction& action);
  void didFinishNavigation();
  void didFailProvisionalNavigation();
  void didFailNavigation();
  void webProcessTerminated();
  bool mayDownload(const platform::NavigationAction& action) const;

  // Asks for the desk's address and, once a valid one is given, stores it and signs in to
  // it; a changed address first clears the previous desk's cookies and website data.
  void connection();

  // Zooms the page to `level` (held to the zoom range) and keeps it in the settings.
  void setZoomLevel(double level);
  double zoomLevel() const { return zoomLevel_; }

 private:
  void stillThereAnswered(int asked, const platform::ScriptResult& result);
  void answersButHoldsConnections();
  bool windowInFront() const;
  void openDeskAfterClearing();

  RuvuRecord& record_;
  platform::Platform& platform_;
  Mediator& mediator_;
  PageRecovery recovery_;
  // The page's zoom level, read from the settings when the web view is made.
  double zoomLevel_ = 1.0;
  // The previous desk's website data is being cleared; no page loads until it is gone.
  bool clearing_ = false;
  // How often the page shown was found holding every connection to the desk.
  int foundHolding_ = 0;
};

}  // namespace ruvu
