"""The desk page gets a browser tab's rights and no more, end to end on the real program:
full screen and pointer lock are refused even on the user's own click, the variables that
would turn the engine's sandbox off or open an inspector server never reach the engine,
and the website data and cache folders are closed to other users at every start."""

from __future__ import annotations

import socket
import stat
import tempfile
import unittest
import urllib.parse
from pathlib import Path

import pyatspi

from harness import (APP_TITLE, DeskServer, RuvuProcess, descendants, find_frame, label_texts,
                     wait_for_node, wait_until)
from x11 import click, focus_window, window_ids

CONNECTED = "Connected · chats and tickets"

# A button that asks for the whole screen and for the pointer on the user's click, and
# reports each answer (and where the document stands then) to the desk as /app/report.
SCREEN_GRAB_PAGE = """<!doctype html><html><head><title>Demo desk</title></head><body>
<button id="take" style="display:block;width:400px;height:80px">Show the lock screen</button>
<script>
function report(what) {
  const state = new URLSearchParams({
    what: what,
    fullscreen: document.fullscreenElement ? 'set' : 'null',
    webkitFullscreen: document.webkitFullscreenElement ? 'set' : 'null',
    pointerLock: document.pointerLockElement ? 'set' : 'null',
  });
  fetch('/app/report?' + state);
}
for (const name of ['fullscreenchange', 'fullscreenerror', 'webkitfullscreenchange',
                    'webkitfullscreenerror', 'pointerlockchange', 'pointerlockerror']) {
  document.addEventListener(name, () => report(name));
}
function ask(what, call) {
  try {
    const answer = call();
    if (answer && answer.then) {
      answer.then(() => report(what + '-granted'), () => report(what + '-refused'));
    } else {
      report(what + '-asked');
    }
  } catch (e) {
    report(what + '-threw');
  }
}
document.getElementById('take').addEventListener('click', () => {
  const page = document.documentElement;
  ask('fullscreen', () => page.requestFullscreen ? page.requestFullscreen()
                                                 : page.webkitRequestFullscreen());
  ask('pointerlock', () => document.body.requestPointerLock());
});
</script></body></html>"""

# What the page may report for each request once it has been answered.
FULLSCREEN_ANSWERS = {"fullscreen-refused", "fullscreen-threw", "fullscreen-granted",
                      "fullscreenerror", "fullscreenchange", "webkitfullscreenerror",
                      "webkitfullscreenchange"}
POINTER_ANSWERS = {"pointerlock-refused", "pointerlock-threw", "pointerlock-granted",
                   "pointerlockerror", "pointerlockchange"}
GRANTS = {"fullscreen-granted", "fullscreenchange", "webkitfullscreenchange",
          "pointerlock-granted", "pointerlockchange"}


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port: int) -> bool:
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", port)) == 0


def command_line(pid: int) -> list[str]:
    try:
        return Path(f"/proc/{pid}/cmdline").read_bytes().decode(errors="replace").split("\0")[:-1]
    except OSError:
        return []


def environment_of(pid: int) -> dict[str, str]:
    raw = Path(f"/proc/{pid}/environ").read_bytes().decode(errors="replace")
    return dict(entry.split("=", 1) for entry in raw.split("\0") if "=" in entry)


def parent_of(pid: int) -> int:
    return int(Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[1])


def mode(path: Path) -> int:
    return stat.S_IMODE(path.stat().st_mode)


class PageRightsTest(unittest.TestCase):
    def make_home(self) -> Path:
        home = tempfile.TemporaryDirectory(prefix="ruvu-home-")
        self.addCleanup(home.cleanup)
        return Path(home.name)

    def connected(self, app: RuvuProcess, frame) -> bool:
        return app.ensure_running() and CONNECTED in label_texts(frame)

    def test_full_screen_and_pointer_lock_are_refused_on_the_users_click(self):
        # What the page's document says is the evidence: under Xvfb no window manager acts
        # on a window's request for the whole screen, while the engine, when allowed, puts
        # the page into full screen (and locks the pointer) all the same.
        with DeskServer(auto_sign_in=True) as desk:
            desk.set_page("/app", SCREEN_GRAB_PAGE)
            with RuvuProcess(service_url=desk.base_url) as app:
                frame = find_frame(process=app, timeout=30)
                button = wait_for_node(frame, pyatspi.ROLE_PUSH_BUTTON, "Show the lock screen")
                focus_window(window_ids(APP_TITLE)[0])
                click(button)

                def reports() -> list[dict]:
                    return [dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(r["path"]).query))
                            for r in desk.requests()
                            if r["path"].startswith("/app/report?")]

                def answered() -> bool:
                    app.ensure_running()
                    seen = {r["what"] for r in reports()}
                    return bool(seen & FULLSCREEN_ANSWERS) and bool(seen & POINTER_ANSWERS)

                wait_until(answered, 20, message=f"the page got no answer: {reports()}")
                app.barrier()

                seen = reports()
                self.assertEqual([r["what"] for r in seen if r["what"] in GRANTS], [], seen)
                for report in seen:
                    with self.subTest(report=report["what"]):
                        self.assertEqual(report["fullscreen"], "null")
                        self.assertEqual(report["webkitFullscreen"], "null")
                        self.assertEqual(report["pointerLock"], "null")

    def test_engine_overrides_never_reach_the_engine(self):
        home = self.make_home()
        bundles = home / "bundles"
        bundles.mkdir()
        inspector, inspector_http = free_port(), free_port()
        overrides = {
            "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS": "1",
            "WEBKIT_FORCE_SANDBOX": "0",
            "WEBKIT_ENABLE_DEBUG_PERMISSIONS_IN_SANDBOX": "1",
            "WEBKIT_INSPECTOR_SERVER": f"127.0.0.1:{inspector}",
            "WEBKIT_INSPECTOR_HTTP_SERVER": f"127.0.0.1:{inspector_http}",
            "WEBKIT_WEB_PROCESS_CMD_PREFIX": "/usr/bin/env",
            "WEBKIT_NETWORK_PROCESS_CMD_PREFIX": "/usr/bin/env",
            "WEBKIT_GPU_PROCESS_CMD_PREFIX": "/usr/bin/env",
            "WEBKIT_EXEC_PATH": str(bundles),
            "WEBKIT_INJECTED_BUNDLE_PATH": str(bundles),
        }
        # Passed through as any other variable is: it shows the environment was read from
        # the right processes.
        marker = {"RUVU_TEST_MARKER": "passed-through"}
        with DeskServer(auto_sign_in=True) as desk:
            with RuvuProcess(home=home, service_url=desk.base_url,
                             extra_env={**overrides, **marker}) as app:
                frame = find_frame(process=app, timeout=30)
                wait_until(lambda: self.connected(app, frame), 40,
                           message="the desk page did not connect")

                engine = {pid: command_line(pid) for pid in descendants(app.pid)}
                web = [pid for pid, command in engine.items()
                       if command and command[0].endswith("/WebKitWebProcess")]
                network = [pid for pid, command in engine.items()
                           if command and command[0].endswith("/WebKitNetworkProcess")]
                self.assertTrue(web, engine)
                self.assertTrue(network, engine)
                # (The program's own /proc environ is the one it was started with; what
                # it passes on shows in the processes it starts.)
                for pid in [*web, *network]:
                    with self.subTest(process=command_line(pid)[:1]):
                        environment = environment_of(pid)
                        self.assertEqual(environment.get("RUVU_TEST_MARKER"), "passed-through")
                        self.assertEqual(sorted(set(environment) & set(overrides)), [])
                # The sandbox is on: every web process runs under bubblewrap.
                for pid in web:
                    self.assertTrue(command_line(parent_of(pid))[0].endswith("/bwrap"),
                                    command_line(parent_of(pid)))
                self.assertFalse(listening(inspector), "an inspector server is open")
                self.assertFalse(listening(inspector_http), "an inspector server is open")

    def test_website_data_and_cache_folders_are_closed_at_every_start(self):
        home = self.make_home()
        folders = [home / "data" / "keldan-ruvu", home / "cache" / "keldan-ruvu"]
        with DeskServer(auto_sign_in=True) as desk:
            for start in ("made open before the first start", "opened again between starts"):
                with self.subTest(start=start):
                    for folder in folders:
                        folder.mkdir(parents=True, exist_ok=True)
                        folder.chmod(0o755)
                    with RuvuProcess(home=home, service_url=desk.base_url) as app:
                        frame = find_frame(process=app, timeout=30)
                        wait_until(lambda: self.connected(app, frame), 40,
                                   message="the desk page did not connect")
                        self.assertEqual([oct(mode(f)) for f in folders], [oct(0o700)] * 2)


if __name__ == "__main__":
    unittest.main()
