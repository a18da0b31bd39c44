"""Two desktop paths end to end: a program started in the background (--background, as at
login) shows its window when it is launched again normally, and "Open Settings" on a
desktop with no settings application says so in a dialog instead of doing nothing."""

from __future__ import annotations

import subprocess
import tempfile
import unittest
from pathlib import Path

import harness
import x11


class BackgroundProcess(harness.RuvuProcess):
    """The program started as the desktop starts it at login."""

    def command_line(self):
        return [self.binary, "--background"]


class LaunchAndSettings(unittest.TestCase):
    def setUp(self):
        home = tempfile.TemporaryDirectory(prefix="ruvu-launch-")
        self.addCleanup(home.cleanup)
        self.home = Path(home.name)

    def started(self, process):
        process.start()
        self.addCleanup(process.close)
        return process

    def answers(self, program) -> bool:
        """Whether the program has taken its name on the session bus and answers there."""
        from gi.repository import GLib

        try:
            program.barrier(timeout=5)
        except GLib.Error:
            return False
        return True

    def test_a_normal_launch_shows_the_window_of_a_background_start(self):
        program = self.started(BackgroundProcess(home=self.home,
                                                 service_url="http://127.0.0.1:9"))
        harness.wait_until(lambda: self.answers(program), 30,
                           message="the background start never took its name on the bus")
        self.assertEqual(x11.windows_of(program.pid), [], "no window at a background start")
        # The launcher runs the program without --background.
        second = subprocess.run([program.binary], env=program.environment(),
                                cwd=str(program.home), stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=30)
        self.assertEqual(second.returncode, 0, second.stderr)
        harness.wait_until(lambda: x11.windows_of(program.pid), 20,
                           message="the second launch showed no window")
        frame = harness.find_frame(process=program, timeout=30)
        self.assertEqual(frame.name, harness.APP_TITLE)

    def test_open_settings_without_a_settings_application_says_so(self):
        import pyatspi

        # No notification server and no settings program on the PATH: notifications are
        # blocked, and nothing can open the desktop's settings.
        empty = self.home / "bin"
        empty.mkdir()
        program = self.started(harness.RuvuProcess(
            home=self.home, service_url="http://127.0.0.1:9", notifications_enabled=True,
            extra_env={"PATH": str(empty)}))
        frame = harness.find_frame(process=program, timeout=30)
        x11.focus_window(x11.window_geometry(harness.APP_TITLE)["id"])
        allow = harness.wait_for_node(frame, pyatspi.ROLE_PUSH_BUTTON, "Allow in Settings…",
                                      timeout=30)
        app = harness.application_node(program.pid)
        x11.click(allow)
        open_settings = harness.wait_for_node(app, pyatspi.ROLE_PUSH_BUTTON, "Open Settings",
                                              timeout=15)
        x11.click(open_settings)

        def said():
            return any(harness.node_text(n) == "No settings application found"
                       for n in harness.walk(app) if n.getRoleName() == "label")

        harness.wait_until(said, 15, message="nothing said that no settings application exists")
        ok = harness.wait_for_node(app, pyatspi.ROLE_PUSH_BUTTON, "OK", timeout=10)
        x11.click(ok)
        harness.wait_until(lambda: not said(), 10, message="the dialog stayed")
        self.assertTrue(program.running())


if __name__ == "__main__":
    unittest.main()
