"""The demo desk itself, over loopback: sessions, the feed's format, its filtering and
the refusal of addresses that are not loopback."""

import re
import subprocess
import tempfile
import threading
import unittest
import urllib.parse
from pathlib import Path

from harness import PYTHON, SOURCE_DIR, DeskServer, wait_until

EVENT_PATH = re.compile(r"^/app/conversations/[0-9]+$")
FORM = {"Content-Type": "application/x-www-form-urlencoded"}


def sign_in(desk, email="agent@example.test", password="secret"):
    """Signs in with the form and returns (answer, cookie header for later requests)."""
    body = urllib.parse.urlencode({"email": email, "password": password}).encode()
    answer = desk.request("POST", "/app/sign-in", body, FORM)
    cookie = answer.headers.get("Set-Cookie", "")
    return answer, cookie.split(";", 1)[0]


class SessionTest(unittest.TestCase):
    def test_without_a_session_the_feed_is_401_and_the_desk_asks_to_sign_in(self):
        with DeskServer() as desk:
            feed = desk.request("GET", "/app/notifications", headers={"Accept": "application/json"})
            self.assertEqual(feed.status, 401)
            self.assertEqual(feed.headers["Cache-Control"], "no-store")

            page = desk.request("GET", "/app")
            self.assertEqual(page.status, 200)
            self.assertIn("<title>Demo desk — sign in</title>", page.text)
            self.assertIn('action="/app/sign-in"', page.text)
            self.assertNotIn("form.submit()", page.text)

            # A cookie the desk never issued is no session either.
            forged = desk.request("GET", "/app/notifications", headers={"Cookie": "desk_session=forged"})
            self.assertEqual(forged.status, 401)

    def test_sign_in_sets_a_lasting_http_only_cookie_and_sign_out_ends_it(self):
        with DeskServer() as desk:
            answer, cookie = sign_in(desk)
            self.assertEqual(answer.status, 303)
            self.assertEqual(answer.headers["Location"], "/app")
            attributes = [a.strip() for a in answer.headers["Set-Cookie"].split(";")]
            for expected in ("HttpOnly", "SameSite=Lax", "Path=/", "Max-Age=604800"):
                self.assertIn(expected, attributes)

            _, other_cookie = sign_in(desk)
            self.assertNotEqual(cookie, other_cookie, "each sign-in gets its own token")

            page = desk.request("GET", "/app", headers={"Cookie": cookie})
            self.assertIn("<title>Demo desk</title>", page.text)
            self.assertIn("Signed in as agent@example.test", page.text)
            self.assertEqual(desk.request("GET", "/app/notifications", headers={"Cookie": cookie}).status, 200)

            out = desk.request("POST", "/app/sign-out", b"", {**FORM, "Cookie": cookie})
            self.assertEqual(out.status, 303)
            self.assertIn("Max-Age=0", out.headers["Set-Cookie"])
            self.assertEqual(desk.request("GET", "/app/notifications", headers={"Cookie": cookie}).status, 401)
            self.assertEqual(desk.request("GET", "/app/notifications", headers={"Cookie": other_cookie}).status, 200)

    def test_sign_in_needs_both_fields_and_only_redirects_within_the_desk(self):
        with DeskServer() as desk:
            for email, password in [("", "secret"), ("agent@example.test", ""), ("   ", "x")]:
                with self.subTest(email=email, password=password):
                    answer, cookie = sign_in(desk, email, password)
                    self.assertEqual(answer.status, 400)
                    self.assertEqual(cookie, "")
            for target, expected in [("/app/conversations/17", "/app/conversations/17"),
                                     ("https://elsewhere.example/app", "/app"),
                                     ("//elsewhere.example/app", "/app")]:
                with self.subTest(target=target):
                    body = urllib.parse.urlencode({"email": "a@b.c", "password": "x", "next": target}).encode()
                    self.assertEqual(desk.request("POST", "/app/sign-in", body, FORM).headers["Location"], expected)

    def test_auto_sign_in_submits_the_form_and_can_be_switched_at_run_time(self):
        with DeskServer(auto_sign_in=True) as desk:
            self.assertIn("form.submit()", desk.request("GET", "/app").text)
            self.assertEqual(desk.set_config(auto_sign_in=False)["auto_sign_in"], False)
            self.assertNotIn("form.submit()", desk.request("GET", "/app").text)

    def test_conversation_pages_take_digits_only(self):
        with DeskServer() as desk:
            _, cookie = sign_in(desk)
            for path, status in [("/app/conversations/1", 200), ("/app/conversations/0042", 200),
                                 ("/app/conversations/", 404), ("/app/conversations/12/", 404),
                                 ("/app/conversations/12a", 404), ("/app/conversations/-3", 404)]:
                with self.subTest(path=path):
                    self.assertEqual(desk.request("GET", path, headers={"Cookie": cookie}).status, status)
            self.assertIn("Conversation #0042", desk.request("GET", "/app/conversations/0042",
                                                              headers={"Cookie": cookie}).text)


class FeedTest(unittest.TestCase):
    def setUp(self):
        self.desk = DeskServer()
        self.desk.start()
        self.addCleanup(self.desk.close)
        _, self.cookie = sign_in(self.desk)

    def feed(self, query=""):
        answer = self.desk.request("GET", "/app/notifications" + query,
                                   headers={"Cookie": self.cookie, "Accept": "application/json"})
        self.assertEqual(answer.status, 200, answer.text)
        self.assertEqual(answer.headers["Content-Type"], "application/json")
        self.assertEqual(answer.headers["Cache-Control"], "no-store")
        return answer.json()

    def test_an_empty_feed_has_latest_zero(self):
        self.assertEqual(self.feed(), {"account_id": 7, "user_id": 42, "latest": 0, "events": []})

    def test_events_have_the_feed_format_and_after_filters_them_oldest_first(self):
        added = [self.desk.add_event() for _ in range(4)]
        ids = [e["id"] for e in added]
        self.assertEqual(ids, sorted(ids))
        for event in added:
            self.assertEqual(set(event), {"id", "kind", "path", "business", "customer", "subject"})
            self.assertIn(event["kind"], {"new_chat", "new_ticket", "reply"})
            self.assertRegex(event["path"], EVENT_PATH)
            self.assertEqual(event["business"], "Northwind Outfitters")
            self.assertTrue(event["customer"] and event["subject"])

        everything = self.feed()
        self.assertEqual(everything["events"], added)
        self.assertEqual(everything["latest"], ids[-1])
        for query, expected in [(f"?after={ids[1]}", added[2:]), (f"?after={ids[-1]}", []),
                                ("?after=-5", added), ("?after=0", added)]:
            with self.subTest(query=query):
                answer = self.feed(query)
                self.assertEqual(answer["events"], expected)
                self.assertEqual(answer["latest"], ids[-1])
        bad = self.desk.request("GET", "/app/notifications?after=abc", headers={"Cookie": self.cookie})
        self.assertEqual(bad.status, 400)

    def test_added_fields_override_and_null_removes(self):
        event = self.desk.add_event(kind="new_chat", customer="Guest 12", subject="Refund", business=None)
        self.assertEqual(event["customer"], "Guest 12")
        self.assertNotIn("business", event)
        self.assertEqual(self.feed()["events"], [event])
        # The feed keeps its own order even when a test gives an event an odd id.
        odd = self.desk.add_event(id="12", path="/app/tickets/5")
        answer = self.feed(f"?after={event['id']}")
        self.assertEqual(answer["events"], [odd])
        self.assertEqual(answer["latest"], event["id"] + 1)

    def test_keeps_the_last_200_events(self):
        for _ in range(205):
            last = self.desk.add_event()
        events = self.feed()["events"]
        self.assertEqual(len(events), 200)
        self.assertEqual(events[0]["id"], last["id"] - 199)
        self.assertEqual(events[-1]["id"], last["id"])

    def test_concurrent_additions_get_distinct_consecutive_ids(self):
        ids, lock = [], threading.Lock()

        def add_some():
            for _ in range(20):
                event_id = self.desk.add_event()["id"]
                with lock:
                    ids.append(event_id)

        threads = [threading.Thread(target=add_some) for _ in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(30)
        self.assertEqual(sorted(ids), list(range(1, 81)))
        self.assertEqual([e["id"] for e in self.feed()["events"]], list(range(1, 81)))

    def test_forced_feed_status_holds_until_reset(self):
        self.desk.set_feed_status(500)
        for _ in range(2):
            self.assertEqual(self.desk.request("GET", "/app/notifications", headers={"Cookie": self.cookie}).status, 500)
        self.desk.set_feed_status(None)
        self.assertEqual(self.feed()["latest"], 0)

    def test_the_request_log_shows_paths_and_sessions(self):
        self.desk.request("GET", "/app/notifications?after=3", headers={"Accept": "application/json"})
        self.feed("?after=9")
        feed = self.desk.feed_requests()
        self.assertEqual([(r["path"], r["session_cookie"], r["signed_in"], r["accept"]) for r in feed],
                         [("/app/notifications?after=3", False, False, "application/json"),
                          ("/app/notifications?after=9", True, True, "application/json")])
        self.assertEqual(len(self.desk.feed_requests(signed_in=True)), 1)


class TimerAndControlsTest(unittest.TestCase):
    def test_the_timer_adds_events(self):
        with DeskServer(event_interval=0.3) as desk:
            _, cookie = sign_in(desk)

            def latest():
                return desk.request("GET", "/app/notifications", headers={"Cookie": cookie}).json()["latest"]

            wait_until(lambda: latest() >= 3, timeout=10, message="the timer added no events")

    def test_seeded_events_are_there_from_the_start(self):
        with DeskServer(seed_events=3) as desk:
            _, cookie = sign_in(desk)
            feed = desk.request("GET", "/app/notifications", headers={"Cookie": cookie}).json()
            self.assertEqual([e["id"] for e in feed["events"]], [1, 2, 3])
            self.assertEqual(feed["latest"], 3)

    def test_test_controls_are_off_unless_asked_for(self):
        with DeskServer(test_controls=False) as desk:
            self.assertEqual(desk.request("POST", "/__test/event", b"{}").status, 404)
            self.assertEqual(desk.request("GET", "/__test/requests").status, 404)


class HostTest(unittest.TestCase):
    def test_refuses_addresses_that_are_not_loopback(self):
        for host in ["0.0.0.0", "192.168.1.10", "::", "example.com", ""]:
            with self.subTest(host=host), tempfile.TemporaryDirectory() as folder:
                port_file = Path(folder) / "port"
                result = subprocess.run(
                    [PYTHON, str(SOURCE_DIR / "demo" / "desk_server.py"), "--host", host, "--port", "0",
                     "--port-file", str(port_file)],
                    capture_output=True, text=True, timeout=20)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn("loopback", result.stderr)
                self.assertFalse(port_file.exists())


if __name__ == "__main__":
    unittest.main()
