/*
 * Edits WebKit's context menu in place before it is shown, and ties its remaining download items
 * to the downloads they start. On "context-menu", entries are filtered by a list of permitted
 * stock actions, then the top-level items left are matched with the addresses in the hit test.
 * Activating a matched item passes its address to PageDownloads, which looks it up when a download
 * starts. The connections to those items last until the next menu replaces them.
 */
#include "linux/web/context_menu.h"

#include <optional>
#include <string>
#include <vector>

namespace ruvu::desktop {

bool keepsContextMenuAction(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION:  // separators and submenus
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
    case WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU:
    case WEBKIT_CONTEXT_MENU_ACTION_BOLD:
    case WEBKIT_CONTEXT_MENU_ACTION_ITALIC:
    case WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE:
    case WEBKIT_CONTEXT_MENU_ACTION_OUTLINE:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS:
    case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP:
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY:
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE:
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE:
      return true;
    // WEBKIT_CONTEXT_MENU_ACTION_CUSTOM is not listed above, so custom items are dropped too. An
    // action has to be added to the list before its entry can appear.
    default:
      return false;
  }
}

namespace {

bool isSeparator(WebKitContextMenuItem* item) {
  return webkit_context_menu_item_is_separator(item) != FALSE;
}

// Takes out the entries not kept, here and in submenus, and then the separators left at
// either end or next to another.
void fit(WebKitContextMenu* menu) {
  // Removal waits until the walk is over, since taking an item out changes the list being walked.
  std::vector<WebKitContextMenuItem*> dropped;
  for (GList* each = webkit_context_menu_get_items(menu); each != nullptr; each = each->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(each->data);
    // Separators are left to the second pass: which of them are surplus depends on what this pass
    // removes.
    if (isSeparator(item)) continue;
    if (!keepsContextMenuAction(webkit_context_menu_item_get_stock_action(item))) {
      dropped.push_back(item);
    } else if (WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item)) {
      // Only kept entries are descended into; a dropped one takes its whole submenu with it.
      fit(submenu);
    }
  }
  for (WebKitContextMenuItem* item : dropped) webkit_context_menu_remove(menu, item);

  std::vector<WebKitContextMenuItem*> loose;
  std::vector<WebKitContextMenuItem*> kept;
  // The list is fetched again because the removals above may have changed its head.
  for (GList* each = webkit_context_menu_get_items(menu); each != nullptr; each = each->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(each->data);
    // For separator, Copy, separator, separator, Select All, separator: the first goes because
    // `kept` is empty, the fourth because `kept` already ends in a separator. The last is kept
    // here and taken by the loop below.
    if (isSeparator(item) && (kept.empty() || isSeparator(kept.back()))) {
      loose.push_back(item);
    } else {
      kept.push_back(item);
    }
  }
  // Whether a separator is the last one shows only after the walk. `kept` never holds two in a
  // row, so this runs at most once.
  while (!kept.empty() && isSeparator(kept.back())) {
    loose.push_back(kept.back());
    kept.pop_back();
  }
  for (WebKitContextMenuItem* item : loose) webkit_context_menu_remove(menu, item);
}

// The address a download item of the menu saves, or absent for any other item.
std::optional<std::string> downloadTarget(WebKitContextMenuAction action,
                                          WebKitHitTestResult* hit) {
  const char* uri = nullptr;
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
      uri = webkit_hit_test_result_get_link_uri(hit);
      break;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
      uri = webkit_hit_test_result_get_image_uri(hit);
      break;
    // Video and audio share one media address in the hit test.
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
      uri = webkit_hit_test_result_get_media_uri(hit);
      break;
    default:
      return std::nullopt;
  }
  // The hit test gives null when it has no address of that kind; such an item is then treated like
  // one that downloads nothing.
  if (uri == nullptr || *uri == '\0') return std::nullopt;
  return std::string(uri);
}

}  // namespace

// The handlers capture `this` and `downloads` is held by reference, so `downloads` must outlive
// this object.
PageContextMenu::PageContextMenu(WebKitWebView* view, PageDownloads& downloads)
    : downloads_(downloads),
      contextMenu_(connectSignal(view, "context-menu",
                                 [this](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                        WebKitHitTestResult* hit) -> gboolean {
                                   // Filtering comes first, so that only items still in the menu
                                   // get connected.
                                   fit(menu);
                                   watchDownloadItems(menu, hit);
                                   // An empty menu is not shown at all.
                                   return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
                                 })) {}

void PageContextMenu::watchDownloadItems(WebKitContextMenu* menu, WebKitHitTestResult* hit) {
  // The previous menu's items count no more.
  choices_.clear();
  // Without a hit test there are no addresses to match, and `choices_` stays empty.
  if (hit == nullptr) return;
  for (GList* each = webkit_context_menu_get_items(menu); each != nullptr; each = each->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(each->data);
    const auto target = downloadTarget(webkit_context_menu_item_get_stock_action(item), hit);
    GAction* action = target ? webkit_context_menu_item_get_gaction(item) : nullptr;
    if (action == nullptr) continue;
    // Only choosing the item is consent; opening the menu and closing it (Escape, a click
    // elsewhere) is not.
    choices_.push_back(
        connectSignal(action, "activate", [this, url = *target](GSimpleAction*, GVariant*) {
          // The handler runs after this method has returned, so it holds its own copy of the
          // address. PageDownloads compares it as an exact string with the address of the
          // download's request.
          downloads_.noteContextMenuChoice(url);
        }));
  }
}

}  // namespace ruvu::desktop
