"""The header tells the truth about the desk, end to end: a minute of checks without a
usable answer (the desk answering 500, or a page of HTML, or nothing) shows the desk as
unavailable, and the next usable answer shows it connected again, with no event lost.
Each case lasts over a minute: that minute is the rule under test."""

import unittest

import harness
from notification_server import NotificationServer

CONNECTED = "Connected · chats and tickets"
UNAVAILABLE = "Ruvu unavailable · check connection settings"


class HeaderTruth(unittest.TestCase):
    def setUp(self):
        self.server = self.started(NotificationServer())
        self.desk = self.started(harness.DeskServer(auto_sign_in=True))
        self.program = self.started(harness.RuvuProcess(service_url=self.desk.base_url,
                                                        notifications_enabled=True))
        self.frame = harness.find_frame(process=self.program, timeout=30)
        self.wait_for_label(CONNECTED)
        self.wait_for_label("● Alerts + sound on")

    def started(self, process):
        process.start()
        self.addCleanup(process.close)
        return process

    def labels(self):
        return harness.label_texts(self.frame)

    def wait_for_label(self, text, timeout=30):
        harness.wait_for_label(self.frame, text, timeout, self.program)

    def wait_for_feed_requests(self, count):
        start = len(self.desk.feed_requests())
        harness.wait_until(lambda: len(self.desk.feed_requests()) >= start + count, 60,
                           message=f"fewer than {count} checks were made")

    def recovers(self, customer):
        """The desk answers again: "Connected" comes back and an event added meanwhile is
        notified."""
        self.wait_for_label(CONNECTED)
        posted = self.server.notification(body=lambda b: customer in b, timeout=30)
        self.assertTrue(posted["summary"].startswith("New chat"))

    def test_server_errors_for_over_a_minute_show_unavailable_until_the_desk_answers(self):
        self.desk.set_feed_status(500)
        self.wait_for_feed_requests(2)
        self.program.barrier()
        self.assertIn(CONNECTED, self.labels(), "a few failed checks are not yet an outage")
        self.wait_for_label(UNAVAILABLE, timeout=120)
        self.desk.add_event(kind="new_chat", customer="Guest during the errors",
                            path="/app/conversations/801")
        self.desk.set_feed_status(None)
        self.recovers("Guest during the errors")

    def test_html_and_empty_answers_for_over_a_minute_show_unavailable(self):
        self.desk.set_feed_body("<!doctype html><title>Sign in</title><form></form>")
        self.wait_for_feed_requests(3)
        self.desk.set_feed_body("", "application/json")
        self.wait_for_label(UNAVAILABLE, timeout=120)
        self.desk.add_event(kind="new_chat", customer="Guest behind the HTML",
                            path="/app/conversations/802")
        self.desk.set_feed_body(None)
        self.recovers("Guest behind the HTML")


if __name__ == "__main__":
    unittest.main()
