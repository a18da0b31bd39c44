"""When chats stop arriving, end to end: the program runs in the tray with its window hidden
(started as at login), signed in to the demo desk, with a recording notification server
and a tray host's watcher on the private session bus. The desk starts answering 401: the
tray item turns to NeedsAttention, its menu's first line says why, and exactly one
"not receiving" notification is posted. Signed in again, the notification is closed and
the tray item is Active again."""

import unittest
from pathlib import Path

import harness
from notification_server import NotificationServer
from status_notifier_watcher import StatusNotifierWatcher
from test_tray_item import TrayClient

CONNECTED = "Connected · chats and tickets"
SIGN_IN = "Sign in to receive chats and tickets"
NOTICE = "KELDAN Ruvu is not receiving chats"


class BackgroundProcess(harness.RuvuProcess):
    """The program started as the desktop starts it at login: no window shown."""

    def command_line(self):
        return [self.binary, "--background"]


class NotReceiving(unittest.TestCase):
    def setUp(self):
        self.watcher = StatusNotifierWatcher().start_for(self)
        self.server = NotificationServer().start_for(self)
        self.desk = harness.DeskServer(auto_sign_in=True).start_for(self)
        self.program = BackgroundProcess(service_url=self.desk.base_url,
                                         notifications_enabled=True).start_for(self)
        item = self.watcher.wait_for("RegisterStatusNotifierItem", timeout=30)
        self.tray = TrayClient(item["sender"], item["path"])

    def test_a_signed_out_desk_is_shown_on_the_tray_and_notified_once(self):
        self.tray.wait_for_look(("Active", "", CONNECTED, False), timeout=60)
        props = self.tray.properties()
        # Connected: the plain icon, and no attention icon for hosts that draw it whenever
        # one is set.
        self.assertEqual((props["IconName"], props["AttentionIconName"]), ("keldan-ruvu", ""))
        self.assertEqual(props["Title"], CONNECTED)
        folder = Path(props["IconThemePath"])
        self.assertTrue((folder / "keldan-ruvu-attention.png").is_file(), folder)
        self.assertIn('id="attention"', (folder / "keldan-ruvu-attention.svg").read_text())

        # The session ends on the desk's side while the agent is elsewhere.
        self.desk.set_config(auto_sign_in=False)
        self.desk.set_feed_status(401)
        posted = self.server.notification(NOTICE, timeout=30)
        self.assertEqual(posted["body"], SIGN_IN)
        self.assertNotIn("category", posted["hints"], "not a conversation")
        self.tray.wait_for_look(("NeedsAttention", "Not receiving chats", SIGN_IN, False))
        props = self.tray.properties()
        self.assertEqual((props["IconName"], props["AttentionIconName"]),
                         ("keldan-ruvu-attention", "keldan-ruvu-attention"))
        self.assertEqual(props["Title"], f"Not receiving chats · {SIGN_IN}")

        # More signed-out checks come; the episode keeps its one notification.
        refused = len(self.desk.feed_requests())
        harness.wait_until(lambda: len(self.desk.feed_requests()) >= refused + 2, 40,
                           message="the checks stopped")
        self.program.barrier()
        self.server.barrier()
        self.assertEqual(len(self.server.notifications(summary=NOTICE)), 1)
        self.assertEqual(self.server.events("CloseNotification"), [])

        # Signed in again: the notification is taken away and the tray is as before.
        self.desk.set_feed_status(None)
        self.server.wait_for("CloseNotification", id=posted["id"], timeout=30)
        self.tray.wait_for_look(("Active", "", CONNECTED, False))
        props = self.tray.properties()
        self.assertEqual((props["IconName"], props["AttentionIconName"]), ("keldan-ruvu", ""))
        self.program.barrier()
        self.server.barrier()
        self.assertEqual(len(self.server.notifications(summary=NOTICE)), 1)
        self.assertEqual(len(self.server.events("CloseNotification")), 1)


if __name__ == "__main__":
    unittest.main()
