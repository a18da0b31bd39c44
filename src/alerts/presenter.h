#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ground/record.h"
#include "platform/platform.h"

namespace ruvu {

// The program's notifications as the desktop shows them and the user answers them: how
// each is presented, what a click opens, and the banners of finished downloads.
class Presenter final : public std::enable_shared_from_this<Presenter> {
 public:
  // What presenting needs from the rest of the program.
  class Mediator {
   public:
    // A click on a desk notification: show the window with the conversation at `path`.
    virtual void openConversation(const std::string& path) = 0;
    // A click on the program's own notice: show the window.
    virtual void showWindow() = 0;
    // Whether the desktop holds banners back now (Do Not Disturb known to be on).
    virtual bool bannersHeld() = 0;

   protected:
    ~Mediator() = default;
  };

  Presenter(RuvuRecord& record, platform::Platform& platform, Mediator& mediator)
      : record_(record), platform_(platform), mediator_(mediator) {}

  // How the notification `identifier` is presented (every one as a banner with sound). The
  // test alert's outcome goes to the header: reached the desktop, or held there by Do Not
  // Disturb (the desktop keeps it in its list all the same).
  std::uint64_t willPresentNotification(const std::string& identifier);
  // A click on a notification: a download's opens its file; the not-receiving notice shows
  // the window; a desk notification opens its conversation when it comes from the desk now
  // in use.
  void didReceiveNotificationResponse(const platform::UserInfo& userInfo);

  // A download's one banner, under one identifier from its start to its end: its progress
  // (shown without sound), then "Downloaded <name>", whose click opens the file when every
  // type it was taken for is only viewed and otherwise shows it in its folder (and says
  // so), or "Download failed: <name>".
  void downloadProgress(const platform::DownloadProgress& download);
  void downloadFinished(std::uint64_t id, const std::string& fileName, const std::string& path,
                        const std::vector<std::string>& contentTypes);
  void downloadFailed(std::uint64_t id, const std::string& fileName);

 private:
  void testAlertShown();
  void clicked(const platform::UserInfo& userInfo);

  RuvuRecord& record_;
  platform::Platform& platform_;
  Mediator& mediator_;
  // The banners of downloads still arriving, by identifier.
  std::set<std::string> arriving_;
};

}  // namespace ruvu
