#pragma once

#include <string>

#include "ground/identity.h"
#include "ground/translation.h"

// Every text the program shows to its user: titles, header states, menu entries, dialogs,
// notification banners and command-line help. A change of wording is one edit here.
//
// Each text with words is marked N_("…"): po/ finds it there for the catalogue, and it is
// shown in the user's language (ground/translation.h). What changes inside a text (a
// count, the version, a file name) is a {name} placeholder filled by fill(), never a piece
// glued to the text, so a translation can put it where its language wants it. A text with
// a placeholder has the comment "xgettext:python-brace-format" on the line right above its
// N_, which has msgfmt --check make sure every translation keeps the same placeholders. Texts that
// come from the desk (customer names, subjects, business names) never pass through here.
namespace ruvu::texts {

// ---- The program.
inline constexpr const auto& kProgramName = identity::kProgramName;
inline constexpr Text kActivityReason = N_("Checking KELDAN Ruvu for new chats and tickets");

// ---- The header bar.
inline constexpr Text kConnectionSettings = N_("Connection settings");
inline constexpr Text kTestAlert = N_("Test alert");
inline constexpr Text kSignInToReceive = N_("Sign in to receive chats and tickets");
inline constexpr Text kSignInToDesk = N_("Sign in to your desk");
inline constexpr Text kConnected = N_("Connected · chats and tickets");
inline constexpr Text kUnavailable = N_("Ruvu unavailable · check connection settings");
// The desk page keeps open every connection the engine makes to the desk, so the checks'
// own requests would wait behind them: each check first stops the page's requests.
inline constexpr Text kPageHoldsConnections =
    N_("Desk page holding every connection · checks interrupt it");
inline constexpr Text kTestAlertPending = N_("Test alert in 3 seconds…");
inline constexpr Text kTestReachedDesktop =
    N_("Test reached the desktop · banner + sound requested");
// The add request's failure, with the desktop's own description of the error.
// xgettext:python-brace-format
inline constexpr Text kTestFailed = N_("Test failed: {reason}");
// What a screen reader says the header's two state lines are.
inline constexpr Text kConnectionStatus = N_("Connection status");
inline constexpr Text kNotificationState = N_("Notification state");

// ---- The notification switch: its title and the header's state.
inline constexpr Text kAllowInSettings = N_("Allow in Settings…");
inline constexpr Text kDisableNotifications = N_("Disable notifications");
inline constexpr Text kEnableNotifications = N_("Enable notifications");
inline constexpr Text kBlockedByDesktop = N_("● Blocked by the desktop");
inline constexpr Text kAlertsAndSoundOn = N_("● Alerts + sound on");
inline constexpr Text kAlertsOnSoundOff = N_("● Alerts on · sound off");
inline constexpr Text kAlertsOff = N_("● Alerts off");

// ---- Menus and the tray item.
inline constexpr Text kAboutItem = N_("About KELDAN Ruvu");
inline constexpr Text kConnectionItem = N_("Connection…");
inline constexpr Text kStartAtLogin = N_("Start at Login");
inline constexpr Text kQuitItem = N_("Quit KELDAN Ruvu");
inline constexpr Text kOpenItem = N_("Open KELDAN Ruvu");
inline constexpr Text kNotificationsItem = N_("Notifications");
inline constexpr Text kEditMenu = N_("Edit");
inline constexpr Text kUndo = N_("Undo");
inline constexpr Text kCut = N_("Cut");
inline constexpr Text kCopy = N_("Copy");
inline constexpr Text kPaste = N_("Paste");
inline constexpr Text kSelectAll = N_("Select All");
inline constexpr Text kViewMenu = N_("View");
inline constexpr Text kZoomIn = N_("Zoom In");
inline constexpr Text kZoomOut = N_("Zoom Out");
inline constexpr Text kActualSize = N_("Actual Size");

// ---- Dialogs.
inline constexpr Text kOK = N_("OK");
inline constexpr Text kCancel = N_("Cancel");
// The About panel's text, with the program's version.
inline constexpr Text kAboutText =
    // xgettext:python-brace-format
    N_("Chats and tickets, together.\n\nVersion {version}. Keep the app running in the tray to "
       "receive notifications while your computer is awake and online. Quitting the app stops "
       "checks.");
inline std::string aboutText() {
  return fill(kAboutText, {{"version", identity::kVersion}});
}

// The question a page with unsaved work asks before it is left.
inline constexpr Text kLeavePageTitle = N_("Leave this page?");
inline constexpr Text kLeavePageText = N_("Changes you made may not be saved.");
inline constexpr Text kLeavePage = N_("Leave");
inline constexpr Text kStayOnPage = N_("Stay");

inline constexpr Text kConnectTitle = N_("Connect to your desk");
// The connection dialog's line naming the default address.
// xgettext:python-brace-format
inline constexpr Text kConnectAddress = N_("Your KELDAN Ruvu address: {address}");
inline constexpr Text kConnect = N_("Connect");
inline constexpr Text kUseHttpsTitle = N_("Use an HTTPS website address");
inline constexpr Text kUseHttpsText =
    N_("Localhost is allowed for testing. Leave out paths, passwords and query strings.");

inline constexpr Text kBlockedTitle = N_("Notifications are blocked by the desktop");
inline constexpr Text kBlockedText =
    N_("Open Settings → Notifications → KELDAN Ruvu and turn notifications on. Then return here "
       "and click Enable notifications.");
inline constexpr Text kOpenSettings = N_("Open Settings");
inline constexpr Text kNoSettingsTitle = N_("No settings application found");
inline constexpr Text kNoSettingsText =
    N_("This desktop has no settings application that KELDAN Ruvu can open. Turn notifications "
       "on for KELDAN Ruvu in the desktop's notification settings, then return here and click "
       "Enable notifications.");

inline constexpr Text kSoundOffTitle = N_("The desktop reports notification sound is off");
inline constexpr Text kSoundOffText =
    N_("Banners are allowed, but sound for KELDAN Ruvu is off. Turn sound on for KELDAN Ruvu in "
       "the desktop's notification settings.");
inline constexpr Text kTurnOnFirstTitle = N_("Turn on notifications first");
inline constexpr Text kTurnOnFirstText = N_("Click Enable notifications, then Test alert.");

// ---- Notification banners.
inline constexpr Text kTestAlertTitle = N_("KELDAN Ruvu · Test alert");
inline constexpr Text kTestAlertBody = N_("This is your test notification for chats and tickets.");
inline constexpr Text kNewChat = N_("New chat");
inline constexpr Text kNewTicket = N_("New ticket");
inline constexpr Text kCustomerReply = N_("Customer reply");
// Between the event's kind and the desk's business name (which is never translated).
inline constexpr char kTitleSeparator[] = " · ";
// An event's banner body: the customer's name and the subject, as the desk wrote them (or
// the two texts below where it left them out).
inline constexpr Text kEventBody =
    // xgettext:python-brace-format
    N_("{customer}: {subject}");
inline constexpr Text kCustomer = N_("Customer");
inline constexpr Text kNewMessage = N_("New message");

// ---- Downloads: the banner while a file arrives, and when it is saved or not.
// xgettext:python-brace-format
inline constexpr Text kDownloading = N_("Downloading {file}");
// The progress line: "3.2 MB of 10.5 MB", or "3.2 MB so far" when the size is not known.
// xgettext:python-brace-format
inline constexpr Text kDownloadProgressOf = N_("{received} of {expected}");
// xgettext:python-brace-format
inline constexpr Text kDownloadProgressSoFar = N_("{received} so far");
// xgettext:python-brace-format
inline constexpr Text kDownloaded = N_("Downloaded {file}");
inline constexpr Text kDownloadedBody = N_("Click to open it.");
// A saved file of a type that may run rather than be viewed: a click shows it in the file
// manager instead of opening it.
// xgettext:python-brace-format
inline constexpr Text kDownloadedShownInFolder = N_("Downloaded {file} · shown in its folder");
inline constexpr Text kDownloadShownInFolderBody = N_("Click to show it in its folder.");
// xgettext:python-brace-format
inline constexpr Text kDownloadFailed = N_("Download failed: {file}");

// ---- Start-up: the header's one note when the settings file could not be read as it was.
inline constexpr Text kSettingsReset =
    N_("Settings were reset · the old file was kept beside them");

// ---- Whether chats are arriving, seen from outside the window.
// The tray item's title while nothing is arriving (for hosts that show only the title).
inline constexpr Text kNotReceivingTitle = N_("Not receiving chats");
// The count of unseen notifications where the tray item says it in words, before the
// state: "3 unseen · Connected · chats and tickets".
// xgettext:python-brace-format
inline constexpr Text kUnseenCount = N_("{count} unseen");
// The one notification posted when the program stops receiving while the agent is
// elsewhere; its body is the header's status text.
inline constexpr Text kNotReceivingNoticeTitle = N_("KELDAN Ruvu is not receiving chats");
// The notification state while the desktop holds banners back.
inline constexpr Text kDoNotDisturbState = N_("● Do Not Disturb · banners held by the desktop");
// The test alert's outcome while the desktop holds banners back.
inline constexpr Text kTestHeldByDoNotDisturb =
    N_("Test reached the desktop · banner held by Do Not Disturb");
// The opt-in that posts new chats as critical, so the desktop keeps them on screen.
inline constexpr Text kKeepNewChatsOnScreen = N_("Keep New Chats on Screen");
// The Sounds submenu: under each kind of event (kNewChat, kNewTicket, kCustomerReply) the
// sounds to choose from.
inline constexpr Text kSoundsMenu = N_("Sounds");
inline constexpr Text kDesktopSound = N_("Desktop Sound");
inline constexpr Text kChimeSound = N_("Chime");
inline constexpr Text kKnockSound = N_("Knock");
inline constexpr Text kDropSound = N_("Drop");
inline constexpr Text kNoSound = N_("No Sound");

// ---- The desktop's autostart entry.
inline constexpr Text kAutostartComment =
    N_("Start KELDAN Ruvu in the tray at login, to receive chats and tickets");

// ---- The command line.
inline constexpr Text kBackgroundOption = N_("Start in the tray, checking, with the window hidden");
inline constexpr Text kVersionOption = N_("Show the version and exit");
inline constexpr Text kCommandLineSummary =
    N_("The KELDAN Ruvu help desk in one window, its chats and tickets as desktop notifications.");

// "KELDAN Ruvu 0.1.5", as --version prints it.
inline std::string versionLine() {
  return std::string(kProgramName) + " " + identity::kVersion;
}

}  // namespace ruvu::texts
