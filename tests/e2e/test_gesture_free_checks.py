"""The checks hand the page nothing: a desk page that keeps asking for the user's
activation, a file picker and a new window, with nobody touching anything, gets none of
them over three checks, whether the window is shown or the program starts in the tray;
and the checks go on at their ten-second rhythm meanwhile. Without its web process
extension the program's checks fail; they never run another way."""

from __future__ import annotations

import os
import shutil
import tempfile
import unittest
from pathlib import Path

import harness
from x11 import windows_of

# Every 50 ms the page reads its activation and tries a picker and a window; whatever it
# gets it reports to the desk. It reports once that its loop runs at all.
GREEDY_PAGE = """<!doctype html><html><head><title>Demo desk</title></head><body>
<input id="file" type="file">
<script>
function report(what) { fetch('/app/greedy?' + what).catch(() => {}); }
let started = false;
setInterval(() => {
  if (!started) { started = true; report('polling'); }
  const activation = navigator.userActivation;
  if (activation.isActive || activation.hasBeenActive) {
    report('activation=' + activation.isActive + ',' + activation.hasBeenActive);
  }
  try {
    document.getElementById('file').showPicker();
    report('picker');
  } catch (refused) {}
  if (window.open('https://www.example.com/greedy-window')) report('window');
}, 50);
</script></body></html>"""

CHECKS = 3
UNAVAILABLE = "Ruvu unavailable · check connection settings"


class InTray(harness.RuvuProcess):
    """The program started as at login: in the tray, no window shown."""

    def command_line(self) -> list[str]:
        return [self.binary, "--background"]


class GestureFreeChecks(unittest.TestCase):
    def test_the_page_gets_no_activation_picker_or_window_from_the_checks(self):
        for label, program, windows in (("window shown", harness.RuvuProcess, 1),
                                        ("in the tray", InTray, 0)):
            with self.subTest(label):
                self.run_greedy_page(program, windows)

    def run_greedy_page(self, program, windows: int):
        home = tempfile.TemporaryDirectory(prefix="ruvu-home-")
        self.addCleanup(home.cleanup)
        record = Path(home.name) / "opened.txt"
        harness.install_recorder(Path(home.name), record)

        with harness.DeskServer(auto_sign_in=True) as desk:
            desk.set_page("/app", GREEDY_PAGE)
            with program(home=home.name, service_url=desk.base_url) as app:
                def reports() -> list[str]:
                    return [r["path"].split("?", 1)[1] for r in desk.requests()
                            if r["path"].startswith("/app/greedy?")]

                harness.wait_until(lambda: app.ensure_running() and "polling" in reports(), 30,
                                   message="the page's loop never ran")
                polling_from = next(r["time"] for r in desk.requests()
                                    if r["path"] == "/app/greedy?polling")

                def checks() -> list[float]:
                    return [r["time"] for r in desk.feed_requests() if r["time"] >= polling_from]

                # The first check may come at once; then one per ten-second tick.
                harness.wait_until(lambda: app.ensure_running() and len(checks()) >= CHECKS,
                                   10 * CHECKS + 15, message="the checks stopped")
                app.barrier()
                times = checks()[:CHECKS]
                for earlier, later in zip(times[1:], times[2:]):
                    self.assertAlmostEqual(later - earlier, 10, delta=2.5,
                                           msg=f"checks not at their rhythm: {times}")

                self.assertEqual([r for r in reports() if r != "polling"], [],
                                 "the page gained something from the checks")
                self.assertEqual(len(windows_of(app.pid)), windows,
                                 "a window or dialog of the page's opened")
                self.assertFalse(record.exists() and record.read_text().strip(),
                                 "the page handed a window to the desktop")

    def test_without_the_extension_the_checks_fail_and_never_run_with_a_gesture(self):
        # The program copied on its own, with no extension folder beside it.
        folder = tempfile.TemporaryDirectory(prefix="ruvu-bare-")
        self.addCleanup(folder.cleanup)
        binary = Path(folder.name) / "keldan-ruvu"
        shutil.copy2(os.environ.get("RUVU_BINARY") or harness.SOURCE_DIR / "build" / "keldan-ruvu",
                     binary)
        home = tempfile.TemporaryDirectory(prefix="ruvu-home-")
        self.addCleanup(home.cleanup)
        with harness.DeskServer(auto_sign_in=True) as desk:
            desk.set_page("/app", GREEDY_PAGE)
            with harness.RuvuProcess(home=home.name, service_url=desk.base_url,
                                     binary=str(binary)) as app:
                frame = harness.find_frame(process=app, timeout=30)
                harness.wait_until(lambda: app.ensure_running() and "polling" in [
                    r["path"].split("?", 1)[1] for r in desk.requests()
                    if r["path"].startswith("/app/greedy?")], 30,
                    message="the page's loop never ran")
                # A minute of checks without an answer shows the desk unavailable.
                harness.wait_for_label(frame, UNAVAILABLE, 90, app)
                app.barrier()
                self.assertEqual(desk.feed_requests(), [], "a check ran some other way")
                self.assertEqual([r["path"] for r in desk.requests()
                                  if r["path"].startswith("/app/greedy?activation")], [],
                                 "the page gained the user's activation")
                self.assertIn("web process extension was not found", app.stderr_text())


if __name__ == "__main__":
    unittest.main()
