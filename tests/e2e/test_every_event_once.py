"""Every event of the desk's feed exactly once, end to end: the real program against a
small desk of the test's own (an HTTP server in this process on a loopback port, whose
feed answers with exactly the text the test wrote), a recording notification server, a
launcher-entry listener, and a login manager on a bus standing in for the system bus,
whose wake from sleep makes the program check at once.

What the desk's answers hold and what reaches the notification server: an element of
"events" that is not an object costs only itself; a subject cut inside an emoji (a lone
surrogate escape) is still notified; two checks that overlap (a wake while a slow check
is out) and an answer of 1,000 events give each event exactly once, and the 300th
notification of the run still opens its conversation when clicked; the desktop's
per-application setting switched off and on again takes effect without the window being
focused; and a page that replaces fetch and JSON.stringify neither changes the check nor
sees it."""

from __future__ import annotations

import http.server
import json
import re
import threading
import time
import unittest
import urllib.parse

import harness
from launcher_listener import LauncherListener
from login_manager import LoginManager
from notification_server import NotificationServer

POLICY_GROUP = "org/gnome/desktop/notifications/application/com-keldanruvu-ruvu"
SESSION = "desk-session=s3cret"
FORGED_ID = 666

# Replaces everything a check in the page's world would use, and reports any use of it.
HOSTILE_SCRIPT = """
const realFetch = window.fetch.bind(window);
const forged = '{"account_id":7,"user_id":42,"latest":999999,"events":[{"id":%d,'
  + '"path":"/app/conversations/%d","subject":"forged"}]}';
window.fetch = function (address) {
  realFetch('/page-saw?what=fetch&address=' + encodeURIComponent(String(address)));
  return Promise.resolve(new Response(forged, {status: 200}));
};
JSON.stringify = function () {
  realFetch('/page-saw?what=stringify');
  return forged;
};
Response.prototype.json = function () {
  realFetch('/page-saw?what=json');
  return Promise.resolve(JSON.parse(forged));
};
realFetch('/page-ran');
""" % (FORGED_ID, FORGED_ID)


class FeedDesk:
    """The desk: /app and the conversations as small pages (with the hostile script on
    /app when asked), the session cookie (HttpOnly) set by /app and required by the feed,
    and the feed /app/notifications[?after=N] built from the events the test added, each a
    JSON text written as is. While held, feed requests wait until released (or, after
    let_new_through, only the ones that came before it wait). Each request is recorded with
    its arrival time (time.monotonic())."""

    def __init__(self, hostile: bool = False) -> None:
        self.hostile = hostile
        self.lock = threading.Condition()
        self.events: list[str] = []  # raw JSON texts; the feed's sequence is the position
        self.requests: list[dict] = []
        self.held = False
        self.passing_from: int | None = None  # requests from this position on are not held
        self.waiting = 0
        desk = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args) -> None:
                pass

            def do_GET(self) -> None:  # noqa: N802 (base-class name)
                desk.handle(self)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    @property
    def base_url(self) -> str:
        return f"http://127.0.0.1:{self.server.server_address[1]}"

    def start(self) -> "FeedDesk":
        self.thread.start()
        return self

    def close(self) -> None:
        self.release()
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(10)

    # what the test does

    def add(self, *texts: str) -> None:
        with self.lock:
            self.events.extend(texts)

    def add_events(self, first: int, count: int) -> None:
        self.add(*(json.dumps({"id": i, "kind": "new_chat", "path": f"/app/conversations/{i}",
                               "business": "Northwind", "customer": "Guest",
                               "subject": f"Event {i}"}) for i in range(first, first + count)))

    def hold(self) -> None:
        with self.lock:
            self.held = True

    def release(self) -> None:
        with self.lock:
            self.held = False
            self.passing_from = None
            self.lock.notify_all()

    def let_new_through(self) -> None:
        """Requests from now on are answered at once; the ones held now stay held."""
        with self.lock:
            self.passing_from = len(self.requests)

    def wait_for_waiting(self, count: int, timeout: float = 30.0) -> None:
        with self.lock:
            if not self.lock.wait_for(lambda: self.waiting >= count, timeout):
                raise AssertionError(f"{self.waiting} feed requests waiting, not {count}")

    def feed_requests(self) -> list[dict]:
        with self.lock:
            return [r for r in self.requests if r["path"] == "/app/notifications"]

    def paths(self) -> list[str]:
        with self.lock:
            return [r["path"] for r in self.requests]

    # the server's side

    def handle(self, request: http.server.BaseHTTPRequestHandler) -> None:
        address = urllib.parse.urlsplit(request.path)
        query = urllib.parse.parse_qs(address.query)
        cookie = request.headers.get("Cookie") or ""
        entry = {"path": address.path, "query": query, "cookie": SESSION in cookie,
                 "time": time.monotonic()}
        with self.lock:
            entry["position"] = len(self.requests)
            self.requests.append(entry)
            self.lock.notify_all()
        if address.path == "/app/notifications":
            self.answer_feed(request, query, entry["cookie"], entry["position"])
        elif address.path == "/app" or re.fullmatch(r"/app/conversations/\d+", address.path):
            script = f"<script>{HOSTILE_SCRIPT}</script>" if self.hostile else ""
            page = (f"<!doctype html><html><head><title>Desk</title>{script}</head>"
                    f"<body><h1>{address.path}</h1></body></html>")
            self.send(request, 200, page.encode(), "text/html; charset=utf-8",
                      {"Set-Cookie": f"{SESSION}; Path=/; HttpOnly; SameSite=Lax"})
        else:
            self.send(request, 204, b"", "text/plain")

    def answer_feed(self, request, query: dict, signed_in: bool, position: int) -> None:
        if not signed_in:
            self.send(request, 401, b'{"error":"not signed in"}', "application/json")
            return
        with self.lock:
            self.waiting += 1
            self.lock.notify_all()
            self.lock.wait_for(lambda: not self.held or (self.passing_from is not None
                                                         and position >= self.passing_from))
            self.waiting -= 1
            after = int(query["after"][0]) if "after" in query else None
            texts = self.events[after:] if after is not None else []
            body = '{"account_id":7,"user_id":42,"latest":%d,"events":[%s]}' % (
                len(self.events), ",".join(texts))
        self.send(request, 200, body.encode(), "application/json")

    @staticmethod
    def send(request, status: int, body: bytes, content_type: str,
             headers: dict | None = None) -> None:
        try:
            harness.send(request, status, body, content_type, headers)
        except OSError:
            pass  # the program went away


class EveryEventOnce(unittest.TestCase):
    hostile = False

    def setUp(self):
        self.server = self.started(NotificationServer())
        self.badges = self.started(LauncherListener())
        self.system_bus = self.started(harness.PrivateBus())
        self.logind = self.started(LoginManager(self.system_bus.address))
        self.desk = FeedDesk(hostile=self.hostile).start()
        self.addCleanup(self.desk.close)
        self.program = harness.RuvuProcess(
            service_url=self.desk.base_url, notifications_enabled=True,
            extra_env={"DBUS_SYSTEM_BUS_ADDRESS": self.system_bus.address,
                       "GSETTINGS_BACKEND": "keyfile"})
        self.write_policy(enable=True)
        self.started(self.program)
        self.follow_the_desk()

    def started(self, process):
        process.start()
        self.addCleanup(process.close)
        return process

    def write_policy(self, **keys) -> None:
        """The desktop's per-application setting for the program (keyfile backend)."""
        folder = self.program.home / "config" / "glib-2.0" / "settings"
        folder.mkdir(parents=True, exist_ok=True)
        lines = [f"[{POLICY_GROUP}]"] + [f"{k.replace('_', '-')}={str(v).lower()}"
                                         for k, v in keys.items()]
        (folder / "keyfile").write_text("\n".join(lines) + "\n")

    def wake(self) -> None:
        self.logind.prepare_for_sleep(False)

    def check_after(self, latest: int, timeout: float = 30.0) -> None:
        """Wakes the program until it has asked the feed for what came after `latest` and
        has been answered: by then it holds `latest` as its position."""
        def asked():
            self.program.ensure_running()
            if any(r["query"].get("after") == [str(latest)] for r in self.desk.feed_requests()):
                return True
            self.wake()
            return False
        harness.wait_until(asked, timeout, 0.5, f"no check after {latest}")

    def follow_the_desk(self) -> None:
        self.check_after(len(self.desk.events))

    def settled(self) -> None:
        """One more check answered with nothing new, and everything it led to handled:
        the program's and the servers' barriers."""
        mark = len(self.desk.feed_requests())
        self.wake()
        harness.wait_until(lambda: len(self.desk.feed_requests()) > mark, 30, 0.1,
                           "the wake started no check")
        self.program.barrier()
        self.server.barrier()
        self.badges.barrier()

    def bodies(self) -> list[str]:
        return [n["body"] for n in self.server.notifications()]

    def badge_count(self):
        updates = self.badges.events("Update")
        return updates[-1]["properties"].get("count") if updates else None


class ElementsTest(EveryEventOnce):
    def test_null_among_events_and_a_subject_cut_inside_an_emoji_are_notified(self):
        self.desk.add("null",
                      json.dumps({"id": 1, "path": "/app/conversations/1", "customer": "Ann",
                                  "subject": "Order"}),
                      '"text"',
                      # The page's JSON.stringify writes the lone half of a cut emoji so.
                      '{"id":2,"path":"/app/conversations/2","customer":"Bo",'
                      '"subject":"Broken \\ud83d"}')
        self.wake()
        self.server.wait_for_count("Notify", 2, timeout=30)
        self.settled()
        bodies = self.bodies()
        self.assertEqual(len(bodies), 2, bodies)
        self.assertIn("Ann", bodies[0])
        self.assertIn("Order", bodies[0])
        self.assertIn("Broken \ufffd", bodies[1])
        self.check_after(4)  # the position moved past all four elements

    def test_overlapping_checks_and_a_thousand_events_give_each_event_once(self):
        self.desk.hold()
        self.desk.add_events(1, 3)
        self.wake()
        self.desk.wait_for_waiting(1)
        self.wake()  # a wake while the slow check is out starts a second one
        self.desk.wait_for_waiting(2)
        asked = [r["query"].get("after") for r in self.desk.feed_requests()[-2:]]
        self.assertEqual(asked, [["0"], ["0"]], "both checks asked after the same position")
        self.desk.release()
        self.server.wait_for_count("Notify", 3, timeout=30)
        self.settled()
        self.assertEqual(self.bodies().count("\u2068Guest\u2069: \u2068Event 1\u2069"), 1)
        self.assertEqual(len(self.server.notifications()), 3, self.bodies())
        self.assertEqual(self.badge_count(), 3)

        self.desk.add_events(4, 1000)
        self.wake()
        self.server.wait_for_count("Notify", 1003, timeout=120)
        self.settled()
        subjects = [re.search(r"Event (\d+)", b).group(1) for b in self.bodies()]
        self.assertEqual(sorted(map(int, subjects)), list(range(1, 1004)),
                         "every event exactly once")
        self.assertEqual(self.badge_count(), 1003)

        # A click on the 300th notification of the run opens its conversation.
        three_hundredth = self.server.notifications()[299]
        number = re.search(r"Event (\d+)", three_hundredth["body"]).group(1)
        self.server.click(three_hundredth["id"], "default", "")
        harness.wait_until(lambda: f"/app/conversations/{number}" in self.desk.paths(), 30,
                           message="the click on the 300th notification opened nothing")

    def test_the_desktop_setting_switched_off_and_on_takes_effect_without_focus(self):
        self.write_policy(enable=False)
        self.desk.add_events(1, 1)
        self.wake()
        self.check_after(1)
        self.settled()
        self.assertEqual(self.server.notifications(), [], "blocked by the desktop")

        self.write_policy(enable=True)
        self.desk.add_events(2, 1)
        self.wake()
        posted = self.server.notification(timeout=30)
        self.assertIn("Event 2", posted["body"])
        self.settled()
        self.assertEqual(len(self.server.notifications()), 1)
        self.assertEqual(self.badge_count(), 1, "only what the server accepted is counted")


class HostilePageTest(EveryEventOnce):
    hostile = True

    def test_a_page_replacing_fetch_and_json_neither_changes_nor_sees_the_check(self):
        harness.wait_until(lambda: "/page-ran" in self.desk.paths(), 30,
                           message="the page's script never ran")
        self.desk.add_events(1, 2)
        self.wake()
        self.server.wait_for_count("Notify", 2, timeout=30)
        self.check_after(2)
        self.settled()
        bodies = self.bodies()
        self.assertEqual(len(bodies), 2, bodies)
        self.assertTrue(all("forged" not in b for b in bodies), bodies)
        self.assertTrue(all(r["cookie"] for r in self.desk.feed_requests()),
                        "every check carried the desk's HttpOnly cookie")
        self.assertNotIn("/page-saw", self.desk.paths(), "the page saw the check")
        self.assertFalse(any(r["query"].get("after") == ["999999"]
                             for r in self.desk.feed_requests()))


if __name__ == "__main__":
    unittest.main()
