"""Do Not Disturb, end to end: the real program signed in to the demo desk, on a recording
notification server whose Inhibited property (its Do Not Disturb) the test turns on and
off. While it is on, the header says that banners are held, the test alert reports its
banner held, the tray item asks for attention with the reason on its menu's first line,
and a new chat still goes to the server, which keeps it in its list; once it is off again
the header says alerts and sound are on and the tray item is as usual."""

import unittest

import harness
from notification_server import NotificationServer
from status_notifier_watcher import StatusNotifierWatcher
from test_tray_item import TrayClient

CONNECTED = "Connected · chats and tickets"
ALERTS_AND_SOUND = "● Alerts + sound on"
DO_NOT_DISTURB = "● Do Not Disturb · banners held by the desktop"
TEST_HELD = "Test reached the desktop · banner held by Do Not Disturb"
NOT_RECEIVING = "Not receiving chats"


class DoNotDisturb(unittest.TestCase):
    def setUp(self):
        self.watcher = StatusNotifierWatcher().start_for(self)
        self.server = NotificationServer(inhibited=True).start_for(self)
        self.desk = harness.DeskServer(event_interval=0, auto_sign_in=True,
                                       test_controls=True).start_for(self)
        self.program = harness.RuvuProcess(service_url=self.desk.base_url,
                                           notifications_enabled=True).start_for(self)
        self.frame = harness.find_frame(process=self.program, timeout=30)
        item = self.watcher.wait_for("RegisterStatusNotifierItem", timeout=30)
        self.tray = TrayClient(item["sender"], item["path"])

    def wait_for_label(self, text, timeout=30):
        harness.wait_for_label(self.frame, text, timeout, self.program)

    def test_held_banners_are_said_and_events_still_go_out(self):
        self.wait_for_label(CONNECTED)
        self.wait_for_label(DO_NOT_DISTURB)

        harness.press(harness.find_node(self.frame, "push button", "Test alert"))
        self.wait_for_label("Test alert in 3 seconds…", timeout=10)
        self.server.notification("KELDAN Ruvu · Test alert", timeout=20)
        self.wait_for_label(TEST_HELD, timeout=10)

        self.desk.add_event(kind="new_chat", customer="Guest 12", subject="Refund",
                            business="Northwind Outfitters", path="/app/conversations/4711")
        posted = self.server.notification(summary=lambda s: s.startswith("New chat"), timeout=30)
        self.assertEqual(posted["hints"]["urgency"], 1, "asked for as a banner all the same")
        self.assertEqual(posted["hints"]["sound-name"], "message-new-instant")
        self.assertIn(DO_NOT_DISTURB, harness.label_texts(self.frame))

    def test_turning_it_off_and_on_at_run_time_changes_the_header_and_the_tray(self):
        self.wait_for_label(CONNECTED)
        self.wait_for_label(DO_NOT_DISTURB)
        self.tray.wait_for_look(("NeedsAttention", NOT_RECEIVING, DO_NOT_DISTURB, False))
        self.server.inhibit(False)
        self.wait_for_label(ALERTS_AND_SOUND)
        self.tray.wait_for_look(("Active", "", CONNECTED, False))
        self.server.inhibit(True)
        self.wait_for_label(DO_NOT_DISTURB)
        self.tray.wait_for_look(("NeedsAttention", NOT_RECEIVING, DO_NOT_DISTURB, False))


if __name__ == "__main__":
    unittest.main()
