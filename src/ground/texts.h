#pragma once

#include <string>

#include "ground/identity.h"

// Every text the program shows to its user: titles, header states, menu entries, dialogs,
// notification banners and command-line help. A change of wording is one edit here.
namespace ruvu::texts {

// ---- The program.
inline constexpr const auto& kProgramName = identity::kProgramName;
inline constexpr char kActivityReason[] = "Checking KELDAN Ruvu for new chats and tickets";

// ---- The header bar.
inline constexpr char kConnectionSettings[] = "Connection settings";
inline constexpr char kTestAlert[] = "Test alert";
inline constexpr char kSignInToReceive[] = "Sign in to receive chats and tickets";
inline constexpr char kSignInToDesk[] = "Sign in to your desk";
inline constexpr char kConnected[] = "Connected · chats and tickets";
inline constexpr char kUnavailable[] = "Ruvu unavailable · check connection settings";
inline constexpr char kTestAlertPending[] = "Test alert in 3 seconds…";
inline constexpr char kTestReachedDesktop[] = "Test reached the desktop · banner + sound requested";
inline constexpr char kTestFailedPrefix[] = "Test failed: ";

// ---- The notification switch: its title and the header's state.
inline constexpr char kAllowInSettings[] = "Allow in Settings…";
inline constexpr char kDisableNotifications[] = "Disable notifications";
inline constexpr char kEnableNotifications[] = "Enable notifications";
inline constexpr char kBlockedByDesktop[] = "● Blocked by the desktop";
inline constexpr char kAlertsAndSoundOn[] = "● Alerts + sound on";
inline constexpr char kAlertsOnSoundOff[] = "● Alerts on · sound off";
inline constexpr char kAlertsOff[] = "● Alerts off";

// ---- Menus and the tray item.
inline constexpr char kAboutItem[] = "About KELDAN Ruvu";
inline constexpr char kConnectionItem[] = "Connection…";
inline constexpr char kStartAtLogin[] = "Start at Login";
inline constexpr char kQuitItem[] = "Quit KELDAN Ruvu";
inline constexpr char kOpenItem[] = "Open KELDAN Ruvu";
inline constexpr char kNotificationsItem[] = "Notifications";
inline constexpr char kEditMenu[] = "Edit";
inline constexpr char kUndo[] = "Undo";
inline constexpr char kCut[] = "Cut";
inline constexpr char kCopy[] = "Copy";
inline constexpr char kPaste[] = "Paste";
inline constexpr char kSelectAll[] = "Select All";
inline constexpr char kViewMenu[] = "View";
inline constexpr char kZoomIn[] = "Zoom In";
inline constexpr char kZoomOut[] = "Zoom Out";
inline constexpr char kActualSize[] = "Actual Size";

// ---- Dialogs.
inline constexpr char kOK[] = "OK";
inline constexpr char kCancel[] = "Cancel";
// The About panel's text, with the program's version.
inline std::string aboutText() {
  return std::string("Chats and tickets, together.\n\nVersion ") + identity::kVersion +
         ". Keep the app running in the tray to receive notifications while your computer is "
         "awake and online. Quitting the app stops checks.";
}

// The question a page with unsaved work asks before it is left.
inline constexpr char kLeavePageTitle[] = "Leave this page?";
inline constexpr char kLeavePageText[] = "Changes you made may not be saved.";
inline constexpr char kLeavePage[] = "Leave";
inline constexpr char kStayOnPage[] = "Stay";

inline constexpr char kConnectTitle[] = "Connect to your desk";
inline constexpr char kConnectAddressPrefix[] = "Your KELDAN Ruvu address: ";
inline constexpr char kConnect[] = "Connect";
inline constexpr char kUseHttpsTitle[] = "Use an HTTPS website address";
inline constexpr char kUseHttpsText[] =
    "Localhost is allowed for testing. Leave out paths, passwords and query strings.";

inline constexpr char kBlockedTitle[] = "Notifications are blocked by the desktop";
inline constexpr char kBlockedText[] =
    "Open Settings → Notifications → KELDAN Ruvu and turn notifications on. Then return here "
    "and click Enable notifications.";
inline constexpr char kOpenSettings[] = "Open Settings";
inline constexpr char kNoSettingsTitle[] = "No settings application found";
inline constexpr char kNoSettingsText[] =
    "This desktop has no settings application that KELDAN Ruvu can open. Turn notifications "
    "on for KELDAN Ruvu in the desktop's notification settings, then return here and click "
    "Enable notifications.";

inline constexpr char kSoundOffTitle[] = "The desktop reports notification sound is off";
inline constexpr char kSoundOffText[] =
    "Banners are allowed, but sound for KELDAN Ruvu is off. Turn sound on for KELDAN Ruvu in "
    "the desktop's notification settings.";
inline constexpr char kTurnOnFirstTitle[] = "Turn on notifications first";
inline constexpr char kTurnOnFirstText[] = "Click Enable notifications, then Test alert.";

// ---- Notification banners.
inline constexpr char kTestAlertTitle[] = "KELDAN Ruvu · Test alert";
inline constexpr char kTestAlertBody[] = "This is your test notification for chats and tickets.";
inline constexpr char kNewChat[] = "New chat";
inline constexpr char kNewTicket[] = "New ticket";
inline constexpr char kCustomerReply[] = "Customer reply";
inline constexpr char kTitleSeparator[] = " · ";
inline constexpr char kCustomer[] = "Customer";
inline constexpr char kNewMessage[] = "New message";

// ---- Downloads: the banner when a file is saved or not.
inline constexpr char kDownloadedPrefix[] = "Downloaded ";
inline constexpr char kDownloadedBody[] = "Click to open it.";
inline constexpr char kDownloadFailedPrefix[] = "Download failed: ";

// ---- Whether chats are arriving, seen from outside the window.
// The tray item's title while nothing is arriving (for hosts that show only the title).
inline constexpr char kNotReceivingTitle[] = "Not receiving chats";
// The one notification posted when the program stops receiving while the agent is
// elsewhere; its body is the header's status text.
inline constexpr char kNotReceivingNoticeTitle[] = "KELDAN Ruvu is not receiving chats";
// The notification state while the desktop holds banners back.
inline constexpr char kDoNotDisturbState[] = "● Do Not Disturb · banners held by the desktop";
// The test alert's outcome while the desktop holds banners back.
inline constexpr char kTestHeldByDoNotDisturb[] =
    "Test reached the desktop · banner held by Do Not Disturb";
// The opt-in that posts new chats as critical, so the desktop keeps them on screen.
inline constexpr char kKeepNewChatsOnScreen[] = "Keep New Chats on Screen";

// ---- The desktop's autostart entry.
inline constexpr char kAutostartComment[] =
    "Start KELDAN Ruvu in the tray at login, to receive chats and tickets";

// ---- The command line.
inline constexpr char kBackgroundOption[] = "Start in the tray, checking, with the window hidden";
inline constexpr char kVersionOption[] = "Show the version and exit";
inline constexpr char kCommandLineSummary[] =
    "The KELDAN Ruvu help desk in one window, its chats and tickets as desktop notifications.";

// "KELDAN Ruvu 0.1.5", as --version prints it.
inline std::string versionLine() {
  return std::string(kProgramName) + " " + identity::kVersion;
}

}  // namespace ruvu::texts
