#pragma once

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <string>

#include "linux/glib/glib_ptr.h"
#include "linux/glib/signals.h"

namespace ruvu::desktop {

// The application actions that a click on a notification shown by the desktop shell runs
// (org.freedesktop.Application.ActivateAction on the program's bus name; the bus starts
// the program first when it is not running):
//
//   app.open-conversation  (ss)  the notification's path and origin, as posted
//   app.open-notification  s     the identifier of a notification this run posted
//                                without a path and origin (a download, a notice)
//
// GLib answers a call with an unknown action, or a target of another type, with an error
// before anything here runs. Any client of the user's bus may call them, as fast as it
// likes: the notification center opens at most one click per kClickSpacing. The actions
// belong to the action map for as long as this lives.
class NotificationActions {
 public:
  static constexpr const char* kOpenConversation = "open-conversation";
  static constexpr const char* kOpenNotification = "open-notification";
  static constexpr std::chrono::milliseconds kClickSpacing{250};

  struct Handlers {
    std::function<void(std::string path, std::string origin)> conversation;
    std::function<void(std::string identifier)> notification;
  };

  NotificationActions(GActionMap* map, Handlers handlers);
  NotificationActions(const NotificationActions&) = delete;
  NotificationActions& operator=(const NotificationActions&) = delete;
  ~NotificationActions();

 private:
  void conversationActivated(GVariant* parameter);
  void notificationActivated(GVariant* parameter);

  GObjectPtr<GActionMap> map_;
  Handlers handlers_;
  GObjectPtr<GSimpleAction> conversation_;
  GObjectPtr<GSimpleAction> notification_;
  SignalConnection conversationActivated_;
  SignalConnection notificationActivated_;
};

}  // namespace ruvu::desktop
