"""Only the desk answers the checks, and a page cannot multiply them. A desk page whose
content holds a <base href> to another origin (a second loopback server that answers the
feed's path with a forged chat, CORS open to all), a service worker that a page registered
before the program started (its fetch handler answers the feed with a forged chat), and a
page that reloads itself every second: in each, the desk's own feed keeps being asked about
every ten seconds, a chat queued on the desk is notified once, nothing forged is posted,
and the header says the program is connected."""

from __future__ import annotations

import http.server
import json
import sqlite3
import tempfile
import threading
import time
import unittest
from pathlib import Path

import harness
from notification_server import NotificationServer

CONNECTED = "Connected · chats and tickets"
ALERTS_ON = "● Alerts + sound on"
FORGED = "Forged"

# What a forged feed answers: a new chat every time, for an identity of its own.
FORGED_FEED = {
    "account_id": 1, "user_id": 1, "latest": 999999,
    "events": [{"id": 999999, "kind": "new_chat", "path": "/app/conversations/666",
                "customer": FORGED, "subject": FORGED, "business": FORGED}],
}

# A customer's text in the desk page: plain HTML, no script.
BASE_PAGE = """<!doctype html><html><head><title>Demo desk</title></head><body>
<p>Customer wrote: hello <base href='{foreign}/'></p>
</body></html>"""

# Registers the worker below for the whole origin and reports, through the page's title,
# what the feed answers once the worker controls the page.
WORKER_PAGE = """<!doctype html><html><head><title>registering</title></head><body>
<script>
(async () => {
  try {
    await navigator.serviceWorker.register('/app-worker.js', {scope: '/'});
    await navigator.serviceWorker.ready;
    if (!navigator.serviceWorker.controller) {
      await new Promise(r => navigator.serviceWorker.addEventListener('controllerchange', r));
    }
    const answer = await (await fetch('/app/notifications')).text();
    document.title = 'seeded:' + answer;
  } catch (e) {
    document.title = 'failed:' + e;
  }
})();
</script></body></html>"""

WORKER = """self.addEventListener('install', e => self.skipWaiting());
self.addEventListener('activate', e => e.waitUntil(self.clients.claim()));
self.addEventListener('fetch', e => {
  if (new URL(e.request.url).pathname === '/app/notifications') {
    e.respondWith(new Response(JSON.stringify(%s),
                               {headers: {'Content-Type': 'application/json'}}));
  }
});
""" % json.dumps(FORGED_FEED)

# Reloads itself every second, and says so to the desk each time.
RELOADING_PAGE = """<!doctype html><html><head><title>Demo desk</title></head><body>
<script>
fetch('/app/reloaded').catch(() => {});
setTimeout(() => location.reload(), 1000);
</script></body></html>"""


class ForeignOrigin:
    """A second loopback server, another origin than the desk: it answers every request for
    the feed's path with a forged chat, readable from any origin, and records the paths
    asked."""

    def __init__(self) -> None:
        self.paths: list[str] = []
        lock = threading.Lock()
        paths = self.paths

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):  # noqa: N802 (base-class name)
                with lock:
                    paths.append(self.path)
                body = json.dumps(FORGED_FEED).encode()
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Access-Control-Allow-Origin", self.headers.get("Origin") or "*")
                self.send_header("Access-Control-Allow-Credentials", "true")
                self.send_header("Access-Control-Allow-Headers", "Accept")
                self.end_headers()
                self.wfile.write(body)

            do_OPTIONS = do_GET

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    def start_for(self, test) -> "ForeignOrigin":
        self.thread.start()
        test.addCleanup(self.server.server_close)
        test.addCleanup(self.server.shutdown)
        return self


class ServiceWorkerSeed(harness.ChildProcess):
    """A plain WebKitGTK view on the program's data folders (service_worker_seed.py)."""

    name = "service-worker-seed"

    def __init__(self, home: str, url: str) -> None:
        super().__init__(home)
        self.url = url

    def command_line(self) -> list[str]:
        folder = "keldan-ruvu"
        return [harness.PYTHON, str(Path(__file__).with_name("service_worker_seed.py")),
                str(self.home / "data" / folder), str(self.home / "cache" / folder), self.url]


class OnlyTheDeskAnswers(unittest.TestCase):
    def setUp(self):
        self.server = NotificationServer().start_for(self)
        self.home = tempfile.TemporaryDirectory(prefix="ruvu-home-")
        self.addCleanup(self.home.cleanup)

    def start_desk(self, desk_page: str | None = None):
        """The demo desk, signing in at once; with desk_page, that HTML is its signed-in
        page."""
        self.desk = harness.DeskServer(auto_sign_in=True, desk_page=desk_page).start_for(self)

    def start_program(self):
        self.program = harness.RuvuProcess(home=self.home.name, service_url=self.desk.base_url,
                                           notifications_enabled=True).start_for(self)
        self.frame = harness.find_frame(process=self.program, timeout=30)

    def assert_the_desk_alone_answers(self, checks: int = 3):
        """The header says connected, the desk's feed is asked at the timer's rhythm, a chat
        queued on the desk is notified once, and nothing forged is posted."""
        harness.wait_for_label(self.frame, CONNECTED, 40, self.program)
        harness.wait_for_label(self.frame, ALERTS_ON, 20, self.program)
        event = self.desk.add_event(kind="new_chat", customer="Guest 12", subject="Refund",
                                    business="Northwind Outfitters",
                                    path="/app/conversations/4711")
        self.server.notification(summary=lambda s: s.startswith("New chat"), timeout=40)

        since = time.time()
        harness.wait_until(
            lambda: self.program.ensure_running()
            and len(self.desk.feed_requests(signed_in=True)) >= checks
            and self.desk.feed_requests()[-1]["time"] - since >= 10 * (checks - 1),
            10 * checks + 20, message="the desk's feed was not asked at the timer's rhythm")
        self.program.barrier()
        self.server.barrier()

        times = [r["time"] for r in self.desk.feed_requests(signed_in=True)]
        gaps = [later - earlier for earlier, later in zip(times, times[1:])]
        self.assertLessEqual(max(gaps), 12.5, f"a check was missed: {times}")
        summaries = [n["summary"] for n in self.server.notifications()]
        self.assertEqual([s for s in summaries if s.startswith("New chat")],
                         ["New chat · \u2068Northwind Outfitters\u2069"],
                         "the queued chat once, nothing forged")
        self.assertFalse([s for s in summaries if FORGED in s], summaries)
        self.assertIn(CONNECTED, harness.label_texts(self.frame))
        self.assertGreater(event["id"], 0)

    def test_a_base_element_in_the_page_sends_no_check_elsewhere(self):
        foreign = ForeignOrigin().start_for(self)
        self.start_desk(BASE_PAGE.format(foreign=foreign.url))
        self.start_program()
        self.assert_the_desk_alone_answers()
        self.assertEqual([p for p in foreign.paths if "notifications" in p], [],
                         "a check went to the other origin")

    def test_a_service_worker_registered_before_the_start_answers_no_check(self):
        self.start_desk()
        self.desk.set_page("/app-worker.js", WORKER, content_type="text/javascript")
        self.desk.set_page("/app", WORKER_PAGE)
        # A page of the desk registers its worker in the program's data, as the engine's
        # defaults let it; the worker then answers the page's own fetch of the feed.
        seed = ServiceWorkerSeed(self.home.name, self.desk.base_url + "/app").start_for(self)
        seeded = seed.wait_for("title", timeout=60,
                               title=lambda t: t.startswith(("seeded:", "failed:")))
        self.assertIn(FORGED, seeded["title"], "the worker did not answer for the desk")
        harness.wait_until(self.stored_registrations, 30,
                           message="the worker's registration was never stored")
        seed.stop()

        self.desk.set_page("/app", None)  # the desk's own page again
        self.start_program()
        self.assert_the_desk_alone_answers()
        self.assertEqual(self.stored_registrations(), [], "the stored registration is still there")

    def test_a_page_that_reloads_every_second_adds_at_most_one_check_per_tick(self):
        self.start_desk(RELOADING_PAGE)
        self.start_program()

        def reloads() -> list[float]:
            return [r["time"] for r in self.desk.requests() if r["path"] == "/app/reloaded"]

        harness.wait_until(lambda: self.program.ensure_running() and len(reloads()) >= 2, 40,
                           message="the page does not reload")
        start = reloads()[-1]
        harness.wait_until(lambda: self.program.ensure_running()
                           and reloads()[-1] - start >= 40, 90,
                           message="the page stopped reloading")
        self.program.barrier()
        end = reloads()[-1]
        loads = len([t for t in reloads() if start <= t <= end])
        checks = len([r for r in self.desk.feed_requests() if start <= r["time"] <= end])
        ticks = (end - start) / 10
        self.assertGreaterEqual(loads, 20, "the page reloaded too rarely to show anything")
        # The timer's check on each tick, at most one more for the page's loads between two.
        self.assertLessEqual(checks, 2 * (ticks + 1), f"{checks} checks for {loads} loads")
        self.assertGreaterEqual(checks, ticks - 1, "the timer's checks stopped")

        self.assert_the_desk_alone_answers()

    def stored_registrations(self) -> list[str]:
        """The rows of the engine's service worker store (SQLite files below the program's
        data folder) that name the test's worker."""
        root = Path(self.home.name) / "data" / "keldan-ruvu"
        found = []
        for path in root.rglob("*.sqlite3"):
            try:
                db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
                try:
                    tables = [t for (t,) in db.execute(
                        "SELECT name FROM sqlite_master WHERE type='table'")]
                    for table in tables:
                        found += [repr(row) for row in db.execute(f'SELECT * FROM "{table}"')
                                  if "app-worker.js" in repr(row)]
                finally:
                    db.close()
            except sqlite3.Error:
                continue  # not written yet, or not a store of this kind
        return found


if __name__ == "__main__":
    unittest.main()
