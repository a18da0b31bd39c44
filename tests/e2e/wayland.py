"""A Wayland compositor for the end-to-end tests: Weston, drawing into the test's Xvfb
(its X11 backend; the program itself talks only Wayland to it). The program runs on it with GDK_BACKEND=wayland and no DISPLAY.

    with Weston() as compositor:
        program = harness.RuvuProcess(..., extra_env=compositor.client_environment())
"""

from __future__ import annotations

import shutil
import subprocess

import harness
import x11


class Weston(harness.ChildProcess):
    name = "weston"
    socket_name = "wayland-ruvu"
    # The class of the window its X11 backend opens (the backend's one output); the
    # window has a title only as _NET_WM_NAME, which xdotool's name search misses.
    window_class = "^Weston Compositor$"

    def __init__(self) -> None:
        super().__init__()
        self.runtime_dir = self.home / "runtime"

    @staticmethod
    def available() -> bool:
        return shutil.which("weston") is not None

    def prepare(self) -> None:
        self.runtime_dir.mkdir(mode=0o700, exist_ok=True)

    def command_line(self) -> list[str]:
        # Weston 10's headless backend has no seat, and GTK 3 aborts on a display without
        # one; its X11 backend, nested in the test's Xvfb, gives it a pointer and keyboard.
        return ["weston", "--backend=x11-backend.so", f"--socket={self.socket_name}",
                "--idle-time=0", "--width=1600", "--height=1000", "--no-config"]

    def own_environment(self) -> dict:
        return {"XDG_RUNTIME_DIR": str(self.runtime_dir)}

    def await_ready(self) -> None:
        harness.wait_until(
            lambda: self.ensure_running() and (self.runtime_dir / self.socket_name).exists(),
            self.start_timeout, 0.1, "weston never opened its socket")

    def client_environment(self) -> dict:
        """What a GTK program needs to run on this compositor and not on X."""
        return {"XDG_RUNTIME_DIR": str(self.runtime_dir), "WAYLAND_DISPLAY": self.socket_name,
                "GDK_BACKEND": "wayland", "DISPLAY": None}

    def focus(self) -> None:
        """Gives the compositor's window on the test's X display the keyboard focus, and
        clicks the middle of its output, so that the Wayland surface there (a window at
        least 1240×820 on the 1600×1000 output always covers the middle) is the one the
        compositor activates: a surface mapped while the compositor had no keyboard focus
        of its own is not activated by focus alone."""
        windows = harness.wait_until(self._windows, 10, 0.2,
                                     "the compositor has no window on the test display")
        x11.focus_window(windows[0])
        # The pointer is moved away first: a warp to where the X pointer already is (the
        # screen's middle, where Xvfb starts it) sends the compositor no motion, and its
        # own pointer, still in its corner, would click its panel's launcher instead.
        subprocess.run(["xdotool", "mousemove", "--window", windows[0], "700", "400",
                        "mousemove", "--window", windows[0], "800", "500", "click", "1"],
                       check=True, capture_output=True, timeout=10)

    def type_keys(self, keys: str) -> None:
        """Types a key combination such as "ctrl+q" into the compositor's window, which
        passes it on to the Wayland surface with the keyboard focus as it would a real
        keyboard's (call focus() first)."""
        x11.key(keys)

    def _windows(self) -> list[str]:
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--class",
                                 self.window_class], capture_output=True, text=True, timeout=10)
        return result.stdout.split()  # xdotool exits 1 when nothing matches
