"""X windows for the end-to-end tests: finding them, their properties, focus, keys and
clicks (xdotool), what a window manager would send, another client's window, and
screenshots (ImageMagick's import).

  window_ids, window_geometry, windows_of    visible windows by title or by process
  resize_window                              a new size, as the user gives it
  focus_window, send_keys, key, type_text, point_at, click
                                             input, through XTEST and the X server
  close_window                               WM_DELETE_WINDOW, as a close button sends
  OtherClient                                a window of another client, to take the focus
  x_property                                 one property, as xprop prints it
  screenshot                                 the screen or one window as an image
"""

from __future__ import annotations

import ctypes
import os
import re
import subprocess
from pathlib import Path

from process import APP_TITLE, wait_until


def _run(command: list[str], timeout: float = 10.0) -> str:
    return subprocess.run(command, check=True, capture_output=True, text=True,
                          timeout=timeout).stdout


def _title_pattern(title: str) -> str:
    """An exact-match POSIX extended regular expression for a window title."""
    return "^" + re.sub(r"([\\.^$|?*+()\[\]{}])", r"\\\1", title) + "$"


def window_ids(title: str = APP_TITLE, only_visible: bool = True) -> list[str]:
    command = ["xdotool", "search"]
    if only_visible:
        command.append("--onlyvisible")
    command += ["--name", _title_pattern(title)]
    result = subprocess.run(command, capture_output=True, text=True, timeout=10)
    return result.stdout.split()  # xdotool exits 1 when nothing matches


def windows_of(pid: int) -> list[str]:
    """The visible windows of process pid (a window and its dialogs)."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                            capture_output=True, text=True, timeout=10)
    return result.stdout.split()


def window_geometry(title: str = APP_TITLE, timeout: float = 10.0) -> dict:
    """{"id", "x", "y", "width", "height"} of the visible window with this exact title."""

    def lookup():
        ids = window_ids(title)
        if not ids:
            return None
        values = {}
        for line in _run(["xdotool", "getwindowgeometry", "--shell", ids[-1]]).splitlines():
            key, _, value = line.partition("=")
            values[key.strip()] = value.strip()
        return {"id": ids[-1], "x": int(values["X"]), "y": int(values["Y"]),
                "width": int(values["WIDTH"]), "height": int(values["HEIGHT"])}

    return wait_until(lookup, timeout, 0.2, f"no visible window titled {title!r}")


def resize_window(window_id: str, width: int, height: int) -> None:
    """Resizes the window and returns once the X server has done it."""
    _run(["xdotool", "windowsize", "--sync", window_id, str(width), str(height)])


def focus_window(window_id: str) -> None:
    """Gives the window the keyboard focus and returns once the X server has moved it."""
    _run(["xdotool", "windowfocus", "--sync", window_id])


def send_keys(window_id: str, keys: str) -> None:
    """Focuses the window and types a key combination such as "ctrl+q" through XTEST
    (real key events: GTK ignores events sent to a window directly)."""
    focus_window(window_id)
    _run(["xdotool", "key", "--clearmodifiers", keys])


def key(keys: str) -> None:
    """Types a key combination into whatever has the focus."""
    _run(["xdotool", "key", keys])


def type_text(text: str) -> None:
    """Types a text into whatever has the focus, a key at a time."""
    _run(["xdotool", "type", "--delay", "20", text], timeout=30)


def _middle(node) -> list[str]:
    import pyatspi

    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return [str(box.x + box.width // 2), str(box.y + box.height // 2)]


def point_at(node) -> None:
    """Moves the pointer to the middle of an accessible node."""
    _run(["xdotool", "mousemove", *_middle(node)])


def click(node) -> None:
    """A real mouse click in the middle of an accessible node."""
    _run(["xdotool", "mousemove", *_middle(node), "click", "1"])


def x_property(window_id: str, name: str) -> str:
    return _run(["xprop", "-id", window_id, name])


def screenshot(path: str | os.PathLike, window_id: str | None = None) -> Path:
    """Saves the whole screen (or one window) as an image; returns the path."""
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    _run(["import", "-window", window_id or "root", str(path)], timeout=30)
    return path


# ---- X11 through libX11 -------------------------------------------------------------------

_x11 = ctypes.cdll.LoadLibrary("libX11.so.6")


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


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
_x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
_x11.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XWindowEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long,
                              ctypes.POINTER(_XEvent)]
_x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]

_CLIENT_MESSAGE = 33
_MAP_NOTIFY = 19
_STRUCTURE_NOTIFY_MASK = 1 << 17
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
    """A small window of another X client that can take the keyboard focus; on screen
    (its MapNotify seen) once made."""

    def __init__(self) -> None:
        self._display = _open_display()
        self.window = _x11.XCreateSimpleWindow(self._display, _x11.XDefaultRootWindow(self._display),
                                               0, 0, 40, 40, 0, 0, 0)
        _x11.XSelectInput(self._display, self.window, _STRUCTURE_NOTIFY_MASK)
        _x11.XMapWindow(self._display, self.window)
        event = _XEvent()
        while event.type != _MAP_NOTIFY:
            _x11.XWindowEvent(self._display, self.window, _STRUCTURE_NOTIFY_MASK, ctypes.byref(event))

    def take_focus(self) -> None:
        """Takes the keyboard focus; the X server has moved it when this returns."""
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
