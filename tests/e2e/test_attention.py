"""Drawing the agent's eye, end to end: the real program signed in to the demo desk, a
recording notification server, a launcher-entry listener and a tray host on the private
session bus, under Xvfb without a window manager.

A new chat that arrives while the window is shown behind another client's window sets the
window's X urgency hint (WM_HINTS); a ticket does not. Switching to the window withdraws the
hint and clears the count. With "Keep New Chats on Screen" ticked in the tray menu, a new
chat reaches the server with critical urgency and a ticket with normal urgency. The
notification center's urgency for critical content is shown on its driver."""

from __future__ import annotations

import subprocess
import unittest

import harness
from drivers import NotificationsDriver
from launcher_listener import LauncherListener
from notification_server import NotificationServer
from status_notifier_watcher import StatusNotifierWatcher
from test_tray_item import TrayClient, entry_id
from x11 import OtherClient, focus_window, window_geometry

CONNECTED = "Connected · chats and tickets"
KEEP_ON_SCREEN = "Keep New Chats on Screen"
# XUrgencyHint, the urgency bit of WM_HINTS' flags (ICCCM 4.1.2.4).
URGENCY_FLAG = 1 << 8


def urgent(window_id: str) -> bool:
    """Whether the window's WM_HINTS carry the urgency bit (no WM_HINTS: not urgent)."""
    # The flags, the property's first 32-bit field, in hexadecimal ("WM_HINTS: 0x103").
    text = subprocess.run(["xprop", "-id", window_id, "-f", "WM_HINTS", "32x", ": $0\n",
                           "WM_HINTS"], check=True, capture_output=True, text=True,
                          timeout=10).stdout
    _, _, flags = text.partition(": ")
    return flags.strip().startswith("0x") and int(flags.strip(), 16) & URGENCY_FLAG != 0


class AttentionRoad(unittest.TestCase):
    def setUp(self):
        self.server = NotificationServer().start_for(self)
        self.badges = LauncherListener().start_for(self)
        self.watcher = StatusNotifierWatcher().start()
        self.addCleanup(self.watcher.close)
        self.desk = harness.DeskServer(event_interval=0, auto_sign_in=True,
                                       test_controls=True).start_for(self)
        self.program = harness.RuvuProcess(service_url=self.desk.base_url,
                                           notifications_enabled=True).start_for(self)
        self.frame = harness.find_frame(process=self.program, timeout=30)
        harness.wait_for_label(self.frame, CONNECTED, 30, self.program)
        harness.wait_for_label(self.frame, "● Alerts + sound on", 30, self.program)
        self.window = window_geometry(harness.APP_TITLE)["id"]

    def post_from_desk(self, kind: str, customer: str) -> dict:
        """Adds an event of `kind` to the desk and returns the Notify call it became."""
        self.desk.add_event(kind=kind, customer=customer, subject="Question",
                            business="Northwind", path="/app/conversations/4711")
        return self.server.notification(body=lambda b: customer in b, timeout=30)

    def test_a_new_chat_behind_another_window_asks_for_attention_until_the_window_is_active(self):
        # The window takes the focus first, so that losing it is a change the program sees.
        focus_window(self.window)
        self.program.barrier()
        with OtherClient() as other:
            other.take_focus()
            self.program.barrier()  # the program has seen its window lose the focus
            self.assertFalse(urgent(self.window))

            # A ticket is notified and counted, but leaves the window alone.
            self.post_from_desk("new_ticket", "Ticket Tess")
            self.badges.wait_for("Update", timeout=10, properties=lambda p: p.get("count") == 1)
            self.program.barrier()
            self.assertFalse(urgent(self.window), "a ticket set the urgency hint")

            # A new chat, a check later, marks the window while it stays behind the other.
            # Its check comes a full check interval after the ticket's, long past the moment
            # the program takes for the focus to have left it for good, so switching back
            # below counts as the program becoming active again.
            self.post_from_desk("new_chat", "Chat Chen")
            harness.wait_until(lambda: urgent(self.window), 10,
                               message="the new chat did not set the urgency hint")
            self.badges.wait_for("Update", timeout=10, properties=lambda p: p.get("count") == 2)

            # The agent switches to the window: the hint and the count go.
            focus_window(self.window)
            harness.wait_until(lambda: not urgent(self.window), 10,
                               message="the urgency hint stayed on the active window")
            self.badges.wait_for("Update", timeout=10,
                                 properties=lambda p: p.get("count-visible") is False)

    def test_keep_new_chats_on_screen_posts_only_new_chats_as_critical(self):
        item = self.watcher.wait_for("RegisterStatusNotifierItem", timeout=15)
        tray = TrayClient(item["sender"], item["path"])
        menu = tray.menu()
        keep = entry_id(menu, label=KEEP_ON_SCREEN)
        self.assertEqual(dict(menu)[keep]["toggle-state"], 0, "off until ticked")

        tray.click(keep)
        harness.wait_until(lambda: "keepNewChatsOnScreen=true" in self.program.settings_text(), 10,
                           message="the choice was not kept in the settings")
        self.program.barrier()
        self.assertEqual(dict(tray.menu())[keep]["toggle-state"], 1)

        chat = self.post_from_desk("new_chat", "Chat Chen")
        ticket = self.post_from_desk("new_ticket", "Ticket Tess")
        self.assertEqual(chat["hints"]["urgency"], 2)
        self.assertEqual(chat["hint_types"]["urgency"], "y")
        self.assertEqual(ticket["hints"]["urgency"], 1)


class CriticalContentTest(unittest.TestCase):
    """The notification center alone: critical content goes out with critical urgency,
    whatever the presentation answer; other content keeps the urgency the answer gives."""

    def test_critical_content_is_sent_with_urgency_two(self):
        server = NotificationServer().start_for(self)
        driver = NotificationsDriver().start_for(self)
        # (presentation bits, critical) → urgency
        cases = [(18, True, 2), (0, True, 2), (18, False, 1), (0, False, 0)]
        for number, (bits, critical, expected) in enumerate(cases):
            with self.subTest(bits=bits, critical=critical):
                driver.send("presentation", bits=bits)
                title = f"case {number}"
                added = driver.post(f"ruvu-case-{number}", title, critical=critical,
                                    thread="/app/conversations/1")
                self.assertIsNone(added["error"])
                self.assertEqual(server.notification(title)["hints"]["urgency"], expected)

if __name__ == "__main__":
    unittest.main()
