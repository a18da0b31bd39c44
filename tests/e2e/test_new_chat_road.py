"""The road of one new chat, end to end: the real program signed in to the demo desk,
a recording notification server and a launcher-entry listener on the private session
bus. A new event on the desk becomes a desktop notification with the badge count; a
click on it brings the window forward on the conversation and clears the count. The
test alert takes the same road three seconds later."""

import tempfile
import unittest
from pathlib import Path

import harness
from launcher_listener import ListenerProcess
from notification_server import ServerProcess

CONNECTED = "Connected · chats and tickets"


class NewChatRoad(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="ruvu-road-")
        self.addCleanup(self.folder.cleanup)
        folder = Path(self.folder.name)
        self.server = ServerProcess(folder / "notifications.jsonl")
        self.addCleanup(self.server.stop)
        self.badges = ListenerProcess(folder / "badges.jsonl")
        self.addCleanup(self.badges.stop)
        self.desk = harness.DeskServer(event_interval=0, auto_sign_in=True, test_controls=True)
        self.desk.start()
        self.addCleanup(self.desk.close)
        self.program = harness.RuvuProcess(service_url=self.desk.base_url,
                                           notifications_enabled=True)
        self.program.start()
        self.addCleanup(self.program.close)
        self.frame = harness.find_frame(process=self.program, timeout=30)

    def labels(self):
        return harness.label_texts(self.frame)

    def wait_for_label(self, text, timeout=30):
        harness.wait_until(lambda: text in self.labels(), timeout,
                           message=f"no label {text!r}; labels: {self.labels()!r}")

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

        posted = self.server.wait_for(
            lambda r: r.get("call") == "Notify" and r["summary"].startswith("New chat"),
            timeout=30)[0]
        self.assertEqual(posted["summary"], "New chat · Northwind Outfitters")
        self.assertEqual(posted["body"], "Guest 12: Refund")
        self.assertEqual(posted["app_name"], "KELDAN Ruvu")
        self.assertIn("default", posted["actions"][0::2])
        self.assertEqual(posted["hints"]["desktop-entry"], "com.keldanruvu.Ruvu")
        self.assertEqual(posted["hints"]["category"], "im.received")
        self.assertEqual(posted["hints"]["sound-name"], "message-new-instant")
        self.assertEqual(len(self.server.notifications()), 1,
                         "the baseline answer raised no notification, the event exactly one")
        self.assertGreater(event["id"], 0)

        counted = self.badges.wait_for(
            lambda r: r["properties"].get("count-visible") is True, timeout=10)[0]
        self.assertEqual(counted["app_uri"], "application://com.keldanruvu.Ruvu.desktop")
        self.assertEqual(counted["properties"]["count"], 1)
        self.assertEqual(counted["types"]["count"], "x")

        # The user clicks the banner: the window comes forward on the conversation and the
        # count is cleared.
        self.server.click(posted["id"], "default", "token-from-the-server")
        harness.wait_until(
            lambda: any(r["path"] == "/app/conversations/4711" for r in self.desk.requests()),
            20, message="the conversation was never loaded after the click")
        self.badges.wait_for(lambda r: r["properties"].get("count-visible") is False, timeout=10)

        # A click on a notification the program never posted does nothing.
        loads = len(self.desk.requests())
        self.server.click(9999, "default", "")
        self.assertTrue(self.program.running())
        paths = [r["path"] for r in self.desk.requests()[loads:]]
        self.assertNotIn("/app/conversations/4711", paths)

    def test_the_test_alert_reaches_the_server_three_seconds_later(self):
        self.follow_the_desk()
        button = harness.find_by_role_and_name(self.frame, "push button", "Test alert")
        self.assertIsNotNone(button, harness.dump(self.frame))
        harness.press(button)
        self.wait_for_label("Test alert in 3 seconds…", timeout=10)
        posted = self.server.wait_for(
            lambda r: r.get("call") == "Notify" and r["summary"] == "KELDAN Ruvu · Test alert",
            timeout=20)[0]
        self.assertEqual(posted["body"], "This is your test notification for chats and tickets.")
        self.assertNotIn("category", posted["hints"])
        self.wait_for_label("Test reached macOS · banner + sound requested", timeout=10)

    def test_signing_out_of_the_desk_shows_the_sign_in_text(self):
        self.follow_the_desk()
        self.desk.set_config(auto_sign_in=False)
        self.desk.set_feed_status(401)
        self.wait_for_label("Sign in to receive chats and tickets", timeout=30)
        self.desk.set_feed_status(None)
        self.wait_for_label(CONNECTED, timeout=30)


if __name__ == "__main__":
    unittest.main()
