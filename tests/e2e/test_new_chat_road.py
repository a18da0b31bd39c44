"""The road of one new chat, end to end: the real program signed in to the demo desk,
a recording notification server and a launcher-entry listener on the private session
bus. A new event on the desk becomes a desktop notification with the badge count; a
click on it brings the window forward on the conversation and clears the count. The
test alert takes the same road three seconds later."""

import time
import unittest

import harness
from launcher_listener import LauncherListener
from notification_server import NotificationServer

CONNECTED = "Connected · chats and tickets"


def isolated(text: str) -> str:
    """A text the desk supplied, as the banner shows it: in a Unicode isolate (FSI … PDI),
    so that direction marks in it cannot reorder the program's own words around it."""
    return "\u2068" + text + "\u2069"


class NewChatRoad(unittest.TestCase):
    def setUp(self):
        self.server = NotificationServer().start_for(self)
        self.badges = LauncherListener().start_for(self)
        self.desk = harness.DeskServer(event_interval=0, auto_sign_in=True,
                                       test_controls=True).start_for(self)
        self.program = harness.RuvuProcess(service_url=self.desk.base_url,
                                           notifications_enabled=True).start_for(self)
        self.frame = harness.find_frame(process=self.program, timeout=30)

    def wait_for_label(self, text, timeout=30):
        harness.wait_for_label(self.frame, text, timeout, self.program)

    def follow_the_desk(self):
        """Waits until the program has its baseline from the signed-in feed (the
        "Connected" text) and may notify."""
        self.wait_for_label(CONNECTED)
        self.wait_for_label("● Alerts + sound on")

    def test_a_new_chat_is_notified_counted_and_opened_by_a_click(self):
        self.follow_the_desk()
        event = self.desk.add_event(kind="new_chat", customer="Guest 12", subject="Refund",
                                    business="Northwind Outfitters",
                                    path="/app/conversations/4711")

        posted = self.server.notification(summary=lambda s: s.startswith("New chat"), timeout=30)
        self.assertEqual(posted["summary"], "New chat · " + isolated("Northwind Outfitters"))
        self.assertEqual(posted["body"], isolated("Guest 12") + ": " + isolated("Refund"))
        self.assertEqual(posted["app_name"], "KELDAN Ruvu")
        self.assertIn("default", posted["actions"][0::2])
        self.assertEqual(posted["hints"]["desktop-entry"], "com.keldanruvu.Ruvu")
        self.assertEqual(posted["hints"]["category"], "im.received")
        self.assertEqual(posted["hints"]["sound-name"], "message-new-instant")
        self.program.barrier()
        self.server.barrier()
        self.assertEqual(len(self.server.notifications()), 1,
                         "the baseline answer raised no notification, the event exactly one")
        self.assertGreater(event["id"], 0)

        counted = self.badges.wait_for("Update", timeout=10,
                                       properties=lambda p: p.get("count-visible") is True)
        self.assertEqual(counted["app_uri"], "application://com.keldanruvu.Ruvu.desktop")
        self.assertEqual(counted["properties"]["count"], 1)
        self.assertEqual(counted["types"]["count"], "x")

        # The user clicks the banner: the window comes forward on the conversation and the
        # count is cleared.
        self.server.click(posted["id"], "default", "token-from-the-server")
        harness.wait_until(
            lambda: any(r["path"] == "/app/conversations/4711" for r in self.desk.requests()),
            20, message="the conversation was never loaded after the click")
        self.badges.wait_for("Update", timeout=10,
                             properties=lambda p: p.get("count-visible") is False)

        # A click on a notification the program never posted does nothing.
        loads = len(self.desk.requests())
        self.server.click(9999, "default", "")
        self.program.barrier()  # the program has handled the click
        self.assertTrue(self.program.running())
        paths = [r["path"] for r in self.desk.requests()[loads:]]
        self.assertNotIn("/app/conversations/4711", paths)

    def test_the_test_alert_reaches_the_server_three_seconds_later(self):
        self.follow_the_desk()
        button = harness.find_node(self.frame, "push button", "Test alert")
        self.assertIsNotNone(button, harness.dump(self.frame))
        pressed = time.monotonic()
        harness.press(button)
        self.wait_for_label("Test alert in 3 seconds…", timeout=10)
        posted = self.server.notification("KELDAN Ruvu · Test alert", timeout=20)
        # Both clocks are the system's monotonic clock; the upper bound is generous.
        self.assertGreater(posted["time"] - pressed, 2.5, "the test alert came early")
        self.assertLess(posted["time"] - pressed, 15.0)
        self.assertEqual(posted["body"], "This is your test notification for chats and tickets.")
        self.assertNotIn("category", posted["hints"])
        self.wait_for_label("Test reached the desktop · banner + sound requested", timeout=10)

    def test_signing_out_of_the_desk_shows_the_sign_in_text(self):
        self.follow_the_desk()
        self.desk.set_config(auto_sign_in=False)
        self.desk.set_feed_status(401)
        self.wait_for_label("Sign in to receive chats and tickets", timeout=30)
        self.desk.set_feed_status(None)
        self.wait_for_label(CONNECTED, timeout=30)


if __name__ == "__main__":
    unittest.main()
