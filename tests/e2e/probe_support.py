"""Helpers of the desktop adapter tests: the desktop probe process and a few X11 calls.

  DesktopProbe    build/drivers/desktop_probe with a throwaway home and XDG folders: the
                  desktop platform driven by a recording stand-in for the controller
                  (see tests/drivers/desktop_probe.cpp for its commands and events)
  close_window    what a window manager sends when the close button is clicked
  OtherClient     a window of another X client, to take the keyboard focus away
  x_property      one property of an X window, as xprop prints it
"""

from __future__ import annotations

import ctypes
import json
import os
import signal
import subprocess
import tempfile
import threading
import time
from pathlib import Path

from harness import SOURCE_DIR, StopWaiting, wait_until

DRIVERS = Path(os.environ.get("RUVU_DRIVERS") or SOURCE_DIR / "build" / "drivers")


class DesktopProbe:
    """The desktop probe for the length of a with block; every line it prints is kept."""

    def __init__(self, options: dict | None = None, home: str | os.PathLike | None = None,
                 extra_env: dict | None = None) -> None:
        self.options = options or {}
        self._own_home = tempfile.TemporaryDirectory(prefix="ruvu-probe-") if home is None else None
        self.home = Path(self._own_home.name if self._own_home else home)
        self.extra_env = dict(extra_env or {})
        self.process: subprocess.Popen | None = None
        self.pid: int | None = None
        self._events: list[dict] = []
        self._lock = threading.Lock()
        self._reader: threading.Thread | None = None
        self._stderr = None

    def environment(self) -> dict:
        env = dict(os.environ)
        env.update({
            "HOME": str(self.home),
            "XDG_CONFIG_HOME": str(self.home / "config"),
            "XDG_DATA_HOME": str(self.home / "data"),
            "XDG_CACHE_HOME": str(self.home / "cache"),
        })
        env.update(self.extra_env)
        return env

    def command_line(self) -> list[str]:
        return [str(DRIVERS / "desktop_probe"), json.dumps(self.options)]

    def start(self) -> "DesktopProbe":
        self._stderr = open(self.home / "probe.stderr", "wb")
        self.process = subprocess.Popen(self.command_line(), env=self.environment(),
                                        cwd=str(self.home), stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=self._stderr, text=True,
                                        start_new_session=True)
        self.pid = self.process.pid
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        return self

    def _read(self) -> None:
        assert self.process is not None and self.process.stdout is not None
        for line in self.process.stdout:
            try:
                event = json.loads(line)
            except ValueError:
                event = {"event": "unparsed", "line": line}
            with self._lock:
                self._events.append(event)

    def launch_again(self, timeout: float = 20.0) -> subprocess.CompletedProcess:
        """Runs the probe a second time in the same session and waits for it to end."""
        return subprocess.run(self.command_line(), env=self.environment(), cwd=str(self.home),
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=timeout)

    def send(self, op: str, **fields) -> None:
        assert self.process is not None and self.process.stdin is not None
        self.process.stdin.write(json.dumps({"op": op, **fields}) + "\n")
        self.process.stdin.flush()

    def events(self, name: str | None = None) -> list[dict]:
        with self._lock:
            return [e for e in self._events if name is None or e["event"] == name]

    def mark(self) -> int:
        """A position in the event list; wait_for(after=mark) looks only at later events."""
        with self._lock:
            return len(self._events)

    def wait_for(self, name: str, after: int = 0, timeout: float = 15.0, **match) -> dict:
        """The first event `name` at or after position `after` whose members equal `match`."""

        def found():
            ended = self.process is not None and self.process.poll() is not None
            if ended and self._reader is not None:
                self._reader.join(5)  # everything the probe printed is in
            with self._lock:
                for event in self._events[after:]:
                    if event["event"] == name and all(event.get(k) == v for k, v in match.items()):
                        return event
            if ended:
                raise StopWaiting(f"the probe ended with {self.process.returncode} while "
                                     f"waiting for {name!r}; stderr: {self.stderr_text()[-1500:]}")
            return None

        try:
            return wait_until(found, timeout, 0.05, f"no {name!r} event {match or ''}")
        except AssertionError as error:
            with self._lock:
                seen = self._events[after:]
            raise AssertionError(f"{error}; events seen: {seen}") from None

    def stderr_text(self) -> str:
        path = self.home / "probe.stderr"
        return path.read_text(errors="replace") if path.exists() else ""

    def wait_exit(self, timeout: float = 10.0) -> int:
        assert self.process is not None
        return self.process.wait(timeout)

    def stop(self, timeout: float = 10.0) -> None:
        """SIGTERM, a wait, then SIGKILL to the process group the probe leads."""
        if self.process is None:
            return
        if self.process.poll() is None:
            try:
                self.process.send_signal(signal.SIGTERM)
                self.process.wait(timeout)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                pass
        try:
            os.killpg(self.pid, signal.SIGKILL)  # web processes and anything else left
        except (ProcessLookupError, PermissionError):
            pass
        if self.process.poll() is None:
            self.process.wait(timeout)
        if self._reader is not None:
            self._reader.join(5)
        for stream in (self.process.stdin, self.process.stdout):
            if stream is not None:
                try:
                    stream.close()
                except OSError:
                    pass
        if self._stderr is not None:
            self._stderr.close()
            self._stderr = None

    def close(self) -> None:
        self.stop()
        if self._own_home is not None:
            self._own_home.cleanup()
            self._own_home = None

    def __enter__(self) -> "DesktopProbe":
        return self.start()

    def __exit__(self, *exc) -> None:
        self.close()


# ---- X11 through libX11 -------------------------------------------------------------------

_x11 = ctypes.cdll.LoadLibrary("libX11.so.6")


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XInternAtom.restype = ctypes.c_ulong
_x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                            ctypes.POINTER(_XEvent)]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XCreateSimpleWindow.restype = ctypes.c_ulong
_x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                     ctypes.c_ulong]
_x11.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]

_CLIENT_MESSAGE = 33
_REVERT_TO_PARENT = 2


def _open_display() -> int:
    display = _x11.XOpenDisplay(None)
    if not display:
        raise RuntimeError("cannot open the X display")
    return display


class _DisplayHold:
    """One X connection kept open while the tests run. Xvfb (started without -noreset)
    resets when its last client leaves, and a program that connects during that reset is
    refused ("cannot open display"); with this connection open there is no reset."""

    display = None

    @classmethod
    def take(cls) -> None:
        if cls.display is None and os.environ.get("DISPLAY"):
            cls.display = _x11.XOpenDisplay(None) or None


_DisplayHold.take()


def close_window(window_id: str | int) -> None:
    """Sends WM_DELETE_WINDOW to the window, as a window manager does for its close button."""
    display = _open_display()
    try:
        event = _XEvent()
        event.xclient.type = _CLIENT_MESSAGE
        event.xclient.window = int(window_id)
        event.xclient.message_type = _x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = _x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        _x11.XSendEvent(display, int(window_id), 0, 0, ctypes.byref(event))
        _x11.XSync(display, 0)
    finally:
        _x11.XCloseDisplay(display)


class OtherClient:
    """A small window of another X client that can take the keyboard focus."""

    def __init__(self) -> None:
        self._display = _open_display()
        self.window = _x11.XCreateSimpleWindow(self._display, _x11.XDefaultRootWindow(self._display),
                                               0, 0, 40, 40, 0, 0, 0)
        _x11.XMapWindow(self._display, self.window)
        _x11.XSync(self._display, 0)
        time.sleep(0.2)

    def take_focus(self) -> None:
        _x11.XSetInputFocus(self._display, self.window, _REVERT_TO_PARENT, 0)
        _x11.XSync(self._display, 0)

    def close(self) -> None:
        if self._display:
            _x11.XCloseDisplay(self._display)
            self._display = None

    def __enter__(self) -> "OtherClient":
        return self

    def __exit__(self, *exc) -> None:
        self.close()


def focus_window(window_id: str) -> None:
    subprocess.run(["xdotool", "windowfocus", "--sync", window_id], check=True, timeout=10,
                   capture_output=True)


def x_property(window_id: str, name: str) -> str:
    return subprocess.run(["xprop", "-id", window_id, name], check=True, capture_output=True,
                          text=True, timeout=10).stdout
