"""The desktop's light or dark preference followed by the window and the page: a stand-in
settings portal (or, without one, GNOME's setting in the keyfile settings backend) says
dark or light, and the desk page's matchMedia('(prefers-color-scheme: dark)') follows it,
at start and on every change. The page reports each reading to the desk as a request
(/app/scheme?dark=0|1&n=…), which the test reads from the desk's log."""

from __future__ import annotations

import re
import subprocess
import tempfile
import unittest
from pathlib import Path

import harness
from settings_portal import SettingsPortalStandIn
from x11 import screenshot, window_geometry

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Desk</title>
<style>:root { color-scheme: light dark; }</style></head>
<body><p>The desk in its colours.</p>
<script>
const dark = matchMedia('(prefers-color-scheme: dark)');
let reported = 0;
function report() {
  fetch('/app/scheme?dark=' + (dark.matches ? 1 : 0) + '&n=' + (++reported),
        {credentials: 'same-origin'});
}
report();
dark.addEventListener('change', report);
</script></body></html>
"""

SCHEME = re.compile(r"^/app/scheme\?dark=([01])&n=(\d+)$")


class ColorScheme(unittest.TestCase):
    def start(self, gnome: str | None = None):
        self.desk = harness.DeskServer(auto_sign_in=True).start_for(self)
        self.desk.set_page("/app", PAGE)
        self.program = harness.RuvuProcess(
            service_url=self.desk.base_url,
            extra_env={"GSETTINGS_BACKEND": "keyfile"})
        if gnome is not None:
            self.set_gnome(gnome)
        self.program.start_for(self)

    def set_gnome(self, value: str) -> None:
        """GNOME's color-scheme in the keyfile backend, which GLib watches for changes."""
        folder = Path(self.program.home) / "config" / "glib-2.0" / "settings"
        folder.mkdir(parents=True, exist_ok=True)
        written = folder / "keyfile.new"
        written.write_text(f"[org/gnome/desktop/interface]\ncolor-scheme='{value}'\n")
        written.replace(folder / "keyfile")

    def readings(self) -> list[bool]:
        """The page's readings of prefers-color-scheme: dark, in the order it made them."""
        found = []
        for request in self.desk.requests():
            match = SCHEME.match(request["path"])
            if match:
                found.append((int(match.group(2)), match.group(1) == "1"))
        return [dark for _, dark in sorted(found)]

    def wait_for_page(self, dark: bool, timeout: float = 30.0) -> None:
        try:
            harness.wait_until(lambda: self.program.ensure_running() and self.readings()
                               and self.readings()[-1] == dark, timeout)
        except AssertionError:
            raise AssertionError(f"the page never read dark={dark}: {self.readings()}; the "
                                 f"program's errors: {self.program.stderr_text()[-2000:]}")

    def window_is_dark(self) -> bool:
        """Whether the window's own background (the header bar's left margin, below the
        menu bar) is drawn dark: GTK's dark variant, not the page's colours."""
        with tempfile.TemporaryDirectory() as folder:
            shot = screenshot(Path(folder) / "window.png",
                              window_geometry(harness.APP_TITLE)["id"])
            mean = subprocess.run(["convert", str(shot), "-crop", "1x1+6+48", "-format",
                                   "%[fx:mean]", "info:"], capture_output=True, text=True,
                                  check=True).stdout
        return float(mean) < 0.5

    def wait_for_window(self, dark: bool) -> None:
        harness.wait_until(lambda: self.window_is_dark() == dark, 15,
                           message=f"the window was never drawn {'dark' if dark else 'light'}")

    def test_the_portal_says_dark_and_each_change_reaches_the_page(self):
        portal = SettingsPortalStandIn("--color-scheme", "1").start_for(self)
        self.start(gnome="default")  # the portal's answer comes before GNOME's
        self.wait_for_page(True)
        self.assertTrue(portal.events("ReadOne"), "the portal's ReadOne was asked")
        # light, dark again, then no preference: the desktop's default, light
        self.wait_for_window(True)
        for value, dark in [(2, False), (1, True), (0, False)]:
            with self.subTest(value=value):
                portal.set(value)
                self.wait_for_page(dark)
                self.wait_for_window(dark)

    def test_gnomes_setting_is_followed_without_a_portal(self):
        self.start(gnome="prefer-dark")
        self.wait_for_page(True)
        self.set_gnome("default")
        self.wait_for_page(False)
        self.set_gnome("prefer-dark")
        self.wait_for_page(True)

    def test_a_portal_without_the_setting_or_with_only_the_old_read(self):
        # (the portal's options, GNOME's value, what the page reads)
        cases = [
            (["--without-setting", "--color-scheme", "1"], "prefer-dark", True),
            (["--without-setting", "--color-scheme", "1"], "default", False),
            (["--read-only-old", "--color-scheme", "1"], "default", True),
            (["--read-only-old", "--color-scheme", "2"], "prefer-dark", False),
        ]
        for options, gnome, dark in cases:
            with self.subTest(options=options, gnome=gnome):
                try:
                    SettingsPortalStandIn(*options).start_for(self)
                    self.start(gnome=gnome)
                    self.wait_for_page(dark)
                    self.program.barrier()
                    self.assertEqual(self.readings()[-1], dark)
                finally:
                    self.doCleanups()


if __name__ == "__main__":
    unittest.main()
