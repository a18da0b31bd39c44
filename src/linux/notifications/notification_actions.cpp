/*
 * Publishes two parameterised actions on an action map and turns their activations into calls of
 * the given handlers. The constructor makes, connects and adds them; the destructor undoes this
 * while the retained map is still alive.
 */
#include "linux/notifications/notification_actions.h"

#include <utility>

namespace ruvu::desktop {

NotificationActions::NotificationActions(GActionMap* map, Handlers handlers)
    : map_(GObjectPtr<GActionMap>::retain(map)),
      handlers_(std::move(handlers)),
      conversation_(GObjectPtr<GSimpleAction>::adopt(
          g_simple_action_new(kOpenConversation, G_VARIANT_TYPE("(ss)")))),
      notification_(GObjectPtr<GSimpleAction>::adopt(
          g_simple_action_new(kOpenNotification, G_VARIANT_TYPE_STRING))) {
  conversationActivated_ = connectSignal(
      conversation_.get(), "activate",
      [this](GSimpleAction*, GVariant* parameter) { conversationActivated(parameter); });
  notificationActivated_ = connectSignal(
      notification_.get(), "activate",
      [this](GSimpleAction*, GVariant* parameter) { notificationActivated(parameter); });
  // Added only once the signals are connected, so an activation through the map always finds its
  // handler in place.
  g_action_map_add_action(map_.get(), G_ACTION(conversation_.get()));
  g_action_map_add_action(map_.get(), G_ACTION(notification_.get()));
}

NotificationActions::~NotificationActions() {
  // The callbacks capture this, and others may still hold a reference to the actions, so the
  // connections are cut first.
  conversationActivated_.disconnect();
  notificationActivated_.disconnect();
  g_action_map_remove_action(map_.get(), kOpenConversation);
  g_action_map_remove_action(map_.get(), kOpenNotification);
}

// The action's type is (ss), so GLib hands over nothing else.
void NotificationActions::conversationActivated(GVariant* parameter) {
  if (parameter == nullptr || !handlers_.conversation) return;
  const gchar* path = nullptr;
  const gchar* origin = nullptr;
  // The & formats borrow the strings from the parameter without copying; the handler's std::string
  // arguments make the copies.
  g_variant_get(parameter, "(&s&s)", &path, &origin);
  handlers_.conversation(path, origin);
}

void NotificationActions::notificationActivated(GVariant* parameter) {
  if (parameter == nullptr || !handlers_.notification) return;
  handlers_.notification(g_variant_get_string(parameter, nullptr));
}

}  // namespace ruvu::desktop
