"""The web view adapter: navigation questions and load reports, the load timeout, page
scripts and their results, the page's own permission requests, new-window requests, and
website data kept under the XDG folders.

The first group drives the desktop probe against pages served here on loopback; the
second runs the program against the demo desk.
"""

from __future__ import annotations

import http.server
import socket
import socketserver
import tempfile
import threading
import time
import unittest
from pathlib import Path

from drivers import DesktopProbe
from harness import (APP_TITLE, DeskServer, RuvuProcess, UrlRecorder, application_node,
                     find_frame, label_texts, wait_for_node, wait_until)
from x11 import click, focus_window, window_ids, windows_of

PROBE_TITLE = "Ruvu Probe"

PAGE = """<!doctype html><html><head><title>Probe page</title>
<script>window.pageValue = 'from the page';</script></head>
<body style="margin:0">
<a id="blank" href="/blank-target" target="_blank"
   style="display:block;width:400px;height:120px;background:#ddd">new window</a>
<button id="opener" style="display:block;width:400px;height:120px"
        onclick="window.open('/popup')">open a window</button>
<a id="same" href="/other">same origin</a>
<a id="refuse" href="/refuse-me">refused</a>
<button id="notify" style="display:block;width:400px;height:60px"
        onclick="Notification.requestPermission().then(p => { document.body.dataset.notify = p; })"
        >ask to notify</button>
</body></html>"""

PAGES = {
    "/page": PAGE,
    "/other": "<!doctype html><title>Other</title><p>other page</p>",
    "/cookie": "<!doctype html><title>Cookie</title><p>cookie set</p>",
}


class PageServer:
    """Pages on 127.0.0.1 for the probe; /slow never answers until the server stops."""

    def __init__(self) -> None:
        release = self.release = threading.Event()

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):  # noqa: N802
                path = self.path.split("?")[0]
                if path == "/slow":
                    release.wait(60)
                    return
                body = PAGES.get(path)
                status = 200 if body is not None else 404
                data = (body or "<!doctype html><title>Missing</title>not here").encode()
                self.send_response(status)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(data)))
                if path == "/cookie":
                    self.send_header("Set-Cookie", "kept=yes; Max-Age=3600; Path=/; SameSite=Lax")
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *args):
                pass

        socketserver.ThreadingTCPServer.allow_reuse_address = True
        self.server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.base = f"http://127.0.0.1:{self.server.server_address[1]}"

    def close(self) -> None:
        self.release.set()
        self.server.shutdown()
        self.server.server_close()


def closed_port() -> int:
    """A loopback port with nothing listening on it."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def child_commands(pid: int) -> list[list[str]]:
    """The command lines of the direct children of process pid (read from /proc)."""
    commands = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
            parent = int(stat.rsplit(")", 1)[1].split()[1])
            if parent == pid:
                commands.append((entry / "cmdline").read_bytes().decode(errors="replace")
                                .split("\0")[:-1])
        except (OSError, IndexError, ValueError):
            continue  # a process that ended meanwhile
    return commands


class WebViewAdapterTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        cls.pages = PageServer()
        cls.probe = DesktopProbe().start()

    @classmethod
    def tearDownClass(cls) -> None:
        cls.probe.close()
        cls.pages.close()

    def load(self, path_or_url: str, timeout: int = 60) -> int:
        url = path_or_url if "://" in path_or_url else self.pages.base + path_or_url
        mark = self.probe.mark()
        self.probe.send("load", url=url, timeout=timeout)
        return mark

    def script(self, body: str) -> dict:
        return self.probe.ask("script", body=body)

    def settled(self) -> None:
        """Returns once the probe has handled all the page's process had sent it before: a
        script's answer comes back over the same channel, after all that, and the probe's
        barrier follows it through the probe's main loop."""
        self.script("return 'settled'")
        self.probe.barrier()

    def page_url(self) -> str:
        return self.probe.ask("url")["url"]

    def load_page(self) -> None:
        mark = self.load("/page")
        self.probe.wait_for("finish", after=mark, url=self.pages.base + "/page")

    def test_navigation_questions_and_reports(self):
        mark = self.load("/page")
        decide = self.probe.wait_for("decide", after=mark)
        self.assertEqual((decide["url"], decide["type"]), (self.pages.base + "/page", "other"))
        self.probe.wait_for("finish", after=mark, url=self.pages.base + "/page")

        cases = [
            # (script, expected url, expected type, allowed)
            ("document.getElementById('same').click()", "/other", "link", True),
            ("location.href = '/page'", "/page", "other", True),
            ("document.getElementById('refuse').click()", "/refuse-me", "link", False),
            ("location.href = '/refuse-too'", "/refuse-too", "other", False),
        ]
        for body, path, kind, allowed in cases:
            with self.subTest(body=body):
                before = self.probe.mark()
                self.script(body + "; return 'done'")
                decide = self.probe.wait_for("decide", after=before, url=self.pages.base + path)
                self.assertEqual((decide["type"], decide["allowed"]), (kind, allowed))
                if allowed:
                    self.probe.wait_for("finish", after=before, url=self.pages.base + path)
                else:
                    self.settled()
                    later = [e["event"] for e in self.probe.events(after=before)]
                    self.assertNotIn("finish", later)
                    self.assertNotIn("fail", later, "a refused navigation is no failure")
                    self.assertEqual(self.page_url(), self.pages.base + "/page")

    def test_loads_that_fail_before_the_page_commits(self):
        cases = [
            # (address, timeout in seconds, expected report, least and most seconds to it)
            (f"http://127.0.0.1:{closed_port()}/", 60, "fail", 0, 10),
            ("/slow", 2, "fail", 1.5, 8),
            ("/missing", 60, "finish", 0, 10),  # an HTTP error page is still a page
        ]
        for address, timeout, expected, least, most in cases:
            with self.subTest(address=address):
                mark = self.load(address, timeout)
                started = self.probe.wait_for("decide", after=mark)["t"]
                report = self.probe.wait_for(expected, after=mark, timeout=most + 5)
                self.assertGreaterEqual(report["t"] - started, least)
                self.assertLessEqual(report["t"] - started, most)
                self.settled()
                other = "finish" if expected == "fail" else "fail"
                self.assertEqual(self.probe.events(other, after=mark), [],
                                 f"{address}: both {expected} and {other}")

    def test_script_results(self):
        self.load_page()
        cases = [
            ("return 'a text'", {"text": "a text"}),
            ("return ''", {"text": ""}),
            ("return 42", {"text": None}),
            ("return {answer: 1}", {"text": None}),
            ("return null", {"text": None}),
            # A world of the program's own: the page's document, not its globals.
            ("return String(window.pageValue)", {"text": "undefined"}),
            ("return document.querySelector('script').textContent",
             {"text": "window.pageValue = 'from the page';"}),
            ("return await new Promise(r => setTimeout(() => r('later'), 200))", {"text": "later"}),
            ("return await (await fetch('/other', {credentials: 'same-origin'})).text()",
             {"text": PAGES["/other"]}),
            ("throw new Error('boom')", {"error": "boom"}),
            ("return await Promise.reject(new Error('refused'))", {"error": "refused"}),
        ]
        for body, expected in cases:
            with self.subTest(body=body):
                result = self.script(body)
                if "error" in expected:
                    self.assertNotIn("text", result)
                    self.assertIn(expected["error"], result["error"])
                else:
                    self.assertNotIn("error", result)
                    self.assertEqual(result["text"], expected["text"])

    def test_a_script_that_never_settles_is_given_up_at_its_limit(self):
        self.load_page()
        # A promise nothing can settle any more is collected by the engine, which then
        # answers at once with an error of its own ("Completion handler for function call
        # is no longer reachable"): the second body keeps its resolver, as a pending
        # request or timer would, so only the time limit can end it.
        for body in ("return await (await fetch('/slow', {credentials: 'same-origin'})).text()",
                     "return await new Promise(resolve => { globalThis.neverCalled = resolve; })"):
            with self.subTest(body=body):
                mark = self.probe.mark()
                started = time.monotonic()
                self.probe.send("script", body=body, limit=2)
                result = self.probe.wait_for("script", after=mark, timeout=20)
                self.assertEqual((result.get("error"), result.get("timedOut")),
                                 ("The script did not answer in time", True), result)
                self.assertGreaterEqual(time.monotonic() - started, 1.5, result)
                # Exactly one answer, and the view still runs scripts afterwards.
                self.assertEqual(self.script("return 'still here'")["text"], "still here")
                self.probe.barrier()
                self.assertEqual(len(self.probe.events("script", after=mark)), 2)

    def test_the_page_gets_no_notifications_location_or_camera(self):
        self.load_page()
        # The program's scripts carry no user gesture, so a request for notifications made
        # in them never reaches the program; asked on the user's own click, it is refused.
        focus_window(wait_until(lambda: window_ids(PROBE_TITLE), 10)[0])
        click(wait_for_node(application_node(self.probe.pid), "push button", "ask to notify"))
        wait_until(lambda: self.script("return document.body.dataset.notify || ''").get("text"),
                   10, message="the page's request for notifications was never answered")
        cases = [
            ("return document.body.dataset.notify", "denied"),
            ("return Notification.permission", "denied"),
            ("return await Notification.requestPermission()", "denied"),
            ("return await new Promise(r => navigator.geolocation.getCurrentPosition("
             "() => r('granted'), e => r('error ' + e.code)))", "error 1"),
        ]
        for body, expected in cases:
            with self.subTest(body=body):
                self.assertEqual(self.script(body).get("text"), expected)

    def test_pages_run_in_the_web_process_sandbox(self):
        self.load_page()
        children = child_commands(self.probe.pid)
        sandboxed = [c for c in children if c and c[0].endswith("/bwrap")
                     and any(a.endswith("/WebKitWebProcess") for a in c)]
        bare = [c for c in children if c and c[0].endswith("/WebKitWebProcess")]
        self.assertTrue(sandboxed, children)
        self.assertEqual(bare, [], "a web process outside the sandbox")

    def test_a_new_window_request_is_reported_once_and_opens_nothing(self):
        self.load_page()
        window = wait_until(lambda: window_ids(PROBE_TITLE), 10)[0]
        focus_window(window)
        app = application_node(self.probe.pid)
        cases = [("link", "new window", "/blank-target"), ("push button", "open a window", "/popup")]
        for role, name, path in cases:
            with self.subTest(name=name):
                node = wait_for_node(app, role, name)
                mark = self.probe.mark()
                click(node)
                self.probe.wait_for("create", after=mark, url=self.pages.base + path)
                self.settled()
                self.assertEqual(len(self.probe.events("create", after=mark)), 1,
                                 "reported more than once")
                self.assertEqual(windows_of(self.probe.pid), [window], "a second window opened")
                self.assertEqual(self.page_url(), self.pages.base + "/page")


def holds(folder: Path, pattern: str, text: str) -> bool:
    """Whether a file under folder matching pattern holds the text (UTF-8 or UTF-16)."""
    encoded = (text.encode(), text.encode("utf-16-le"))
    return any(p.is_file() and any(e in p.read_bytes() for e in encoded)
               for p in folder.glob(pattern))


class WebsiteDataTest(unittest.TestCase):
    def run_on_page(self, probe: DesktopProbe, url: str, body: str) -> dict:
        """Loads the page and then runs the script on it; returns the script's answer."""
        mark = probe.mark()
        probe.send("load", url=url)
        probe.wait_for("finish", after=mark)
        return probe.ask("script", body=body)

    def test_cookies_and_local_storage_persist_under_the_xdg_folders(self):
        pages = PageServer()
        self.addCleanup(pages.close)
        home = tempfile.TemporaryDirectory(prefix="ruvu-web-")
        self.addCleanup(home.cleanup)
        data = Path(home.name) / "data" / "keldan-ruvu"
        cache = Path(home.name) / "cache" / "keldan-ruvu"

        with DesktopProbe(home=home.name) as probe:
            self.run_on_page(probe, pages.base + "/cookie",
                             "localStorage.setItem('kept', 'stored'); return 'ok'")
            # The engine writes local storage a moment later: both are on disk before the end.
            wait_until(lambda: holds(data, "cookies.sqlite*", "kept")
                       and holds(data, "localstorage/*", "stored"), 15,
                       message="the cookie and the stored item were not written")

        self.assertTrue((data / "cookies.sqlite").is_file(), sorted(p.name for p in data.iterdir()))
        self.assertTrue(cache.is_dir())
        self.assertFalse((Path(home.name) / ".local").exists(), "website data outside XDG_DATA_HOME")

        with DesktopProbe(home=home.name) as probe:
            answer = self.run_on_page(probe, pages.base + "/other",
                                      "return document.cookie + ' ' + localStorage.getItem('kept')")
            self.assertEqual(answer["text"], "kept=yes stored")


class ProgramWebViewTest(unittest.TestCase):
    def connected(self, app: RuvuProcess, frame) -> bool:
        return app.ensure_running() and "Connected · chats and tickets" in label_texts(frame)

    def test_the_desk_page_loads_and_its_feed_script_answers(self):
        with DeskServer(auto_sign_in=True) as desk, RuvuProcess(service_url=desk.base_url) as app:
            frame = find_frame(process=app, timeout=30)
            wait_until(lambda: self.connected(app, frame), 40)
            self.assertTrue(desk.feed_requests(signed_in=True), desk.requests())

    def test_the_sign_in_survives_a_restart(self):
        home = tempfile.TemporaryDirectory(prefix="ruvu-home-")
        self.addCleanup(home.cleanup)
        with DeskServer(auto_sign_in=True) as desk:
            with RuvuProcess(home=home.name, service_url=desk.base_url) as app:
                frame = find_frame(process=app, timeout=30)
                wait_until(lambda: self.connected(app, frame), 40)
            desk.set_config(auto_sign_in=False)
            seen = len(desk.requests())

            with RuvuProcess(home=home.name) as app:
                frame = find_frame(process=app, timeout=30)
                wait_until(lambda: self.connected(app, frame), 40)
                later = desk.requests()[seen:]
                self.assertFalse([r for r in later if r["path"].startswith("/app/sign-in")], later)
                self.assertTrue([r for r in later if r["signed_in"]], later)

    def test_a_link_to_another_site_goes_to_the_default_handler(self):
        import pyatspi

        recorder = UrlRecorder(self)
        with DeskServer(auto_sign_in=True) as desk, \
                RuvuProcess(home=recorder.home, service_url=desk.base_url) as app:
            frame = find_frame(process=app, timeout=30)
            wait_until(lambda: self.connected(app, frame), 40)
            link = wait_for_node(frame, pyatspi.ROLE_LINK, "Northwind Outfitters website")
            focus_window(window_ids(APP_TITLE)[0])
            click(link)
            wait_until(lambda: recorder.text().strip(), 15,
                       message="the default handler was not started")
            self.assertEqual(recorder.text().split(), ["https://www.example.com/northwind"])
            self.assertIn("Connected · chats and tickets", label_texts(frame))


if __name__ == "__main__":
    unittest.main()
