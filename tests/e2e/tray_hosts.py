"""What a real tray host shows of a tray item: the pixels it draws.

  Picture        the pixels of an area of the screen (RGB), compared as equal or not;
                 changed_box() says where two pictures differ
  XfceTray       the Status Tray of an xfce.XfcePanel on the test's Xvfb: the panel's
                 window read from the X screen (ImageMagick's import)
  WaybarTray     waybar's tray on a headless sway.Sway: the bar read through the
                 compositor's screencopy (grim)
  registered_items, item_of
                 the items registered with the host's watcher, and the one of a process,
                 as a TrayClient (test_tray_item.py)
  icon_folder    the folder of the program's icons, for an item of the test's own that
                 shows one of them (reference_item.py)

Each host's picture covers its tray and nothing else of the desktop: the panels the desktop
modules start hold the tray alone (no clock, no other plugin or module), so the picture
changes only when an item does. A host redraws a little after the item has told it of a
change, so a test waits for the picture it expects (wait_for_picture) rather than taking
one at once.

    tray = XfceTray(xfce.XfcePanel().start_for(test))
    empty = tray.steady_picture()
    ... the program registers its item ...
    shown = tray.wait_for_picture(lambda p: p != empty, "the item was never drawn")
"""

from __future__ import annotations

import json
import os
import shutil
import subprocess
from pathlib import Path
from typing import Callable

from gi.repository import Gio, GLib

import harness
import sway
import xfce
from test_tray_item import TrayClient

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
DEFAULT_ITEM_PATH = "/StatusNotifierItem"

# How long a host may take to draw what the item published.
DRAW_TIMEOUT = 20.0


# ---- pictures ---------------------------------------------------------------------------

class Picture:
    """The pixels of an area of the screen, 8-bit RGB, row by row."""

    def __init__(self, width: int, height: int, pixels: bytes) -> None:
        if len(pixels) != width * height * 3:
            raise ValueError(f"{len(pixels)} bytes for {width}x{height} RGB pixels")
        self.width, self.height, self.pixels = width, height, pixels

    @classmethod
    def from_ppm(cls, data: bytes) -> "Picture":
        """A binary PPM (P6, maximum 255), as import and grim write it."""
        fields, position = [], 0
        while len(fields) < 4:
            while data[position:position + 1].isspace():
                position += 1
            if data[position:position + 1] == b"#":
                position = data.index(b"\n", position)
                continue
            end = position
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[position:end])
            position = end
        magic, width, height, maximum = fields
        if magic != b"P6" or maximum != b"255":
            raise ValueError(f"not an 8-bit binary PPM: {magic!r}, maximum {maximum!r}")
        width, height = int(width), int(height)
        start = position + 1  # one white space ends the header
        return cls(width, height, data[start:start + width * height * 3])

    def __eq__(self, other: object) -> bool:
        return (isinstance(other, Picture) and (self.width, self.height, self.pixels)
                == (other.width, other.height, other.pixels))

    def pixel(self, x: int, y: int) -> bytes:
        start = (y * self.width + x) * 3
        return self.pixels[start:start + 3]

    def changed_box(self, other: "Picture") -> tuple[int, int, int, int] | None:
        """The smallest box (x, y, width, height) holding every pixel that differs from the
        other picture of the same area; None when none does."""
        if (self.width, self.height) != (other.width, other.height):
            raise ValueError(f"{self.width}x{self.height} against {other.width}x{other.height}")
        row_bytes = self.width * 3
        rows = [y for y in range(self.height)
                if self.pixels[y * row_bytes:(y + 1) * row_bytes]
                != other.pixels[y * row_bytes:(y + 1) * row_bytes]]
        if not rows:
            return None
        columns = [x for x in range(self.width)
                   if any(self.pixel(x, y) != other.pixel(x, y) for y in rows)]
        left, top = columns[0], rows[0]
        return left, top, columns[-1] - left + 1, rows[-1] - top + 1

    def changed_pixels(self, other: "Picture") -> int:
        """How many pixels differ from the other picture of the same area."""
        mine, theirs = self.pixels, other.pixels
        return sum(mine[i:i + 3] != theirs[i:i + 3] for i in range(0, len(mine), 3))

    def describe(self, against: "Picture | None" = None) -> str:
        """A few words about the picture for a failure message."""
        text = f"{self.width}x{self.height}"
        if against is not None:
            box = self.changed_box(against)
            text += (" the same pixels" if box is None else
                     f", {self.changed_pixels(against)} pixels differ within {box}")
        return text


# ---- the items a host has --------------------------------------------------------------

def _bus() -> Gio.DBusConnection:
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def registered_items() -> list[str]:
    """The items registered with the watcher on the session bus ("service/path" or a bare
    service), as the host reads them."""
    reply = _bus().call_sync(WATCHER, WATCHER_PATH, "org.freedesktop.DBus.Properties", "Get",
                             GLib.Variant("(ss)", (WATCHER, "RegisteredStatusNotifierItems")),
                             GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, 5000, None)
    return list(reply.unpack()[0])


def _process_of(service: str) -> int | None:
    try:
        return _bus().call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                GLib.Variant("(s)", (service,)), GLib.VariantType("(u)"),
                                Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
    except GLib.Error:
        return None  # gone meanwhile


def item_of(process: harness.ChildProcess, timeout: float = 30.0) -> TrayClient:
    """The item the process registered with the host's watcher, once it has."""
    def registered():
        process.ensure_running()
        for entry in registered_items():
            service, slash, path = entry.partition("/")
            if _process_of(service) == process.pid:
                return TrayClient(service, slash + path if slash else DEFAULT_ITEM_PATH)
        return None
    return harness.wait_until(registered, timeout, 0.2,
                              f"the {process.name} registered no item with the host's watcher")


# ---- hosts ------------------------------------------------------------------------------

def _capture(command: list[str], env: dict | None = None) -> Picture:
    done = subprocess.run(command, env=env, capture_output=True, timeout=30, check=False)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(command)} failed ({done.returncode}): "
                             f"{done.stderr.decode(errors='replace')}")
    return Picture.from_ppm(done.stdout)


def icon_folder() -> str:
    """The folder of the program's icons, found beside its binary as the program finds it
    (installed: <prefix>/bin and <prefix>/share/keldan-ruvu; built: share/ in the build
    folder)."""
    binary = Path(os.environ.get("RUVU_BINARY") or harness.SOURCE_DIR / "build" / "keldan-ruvu")
    for folder in (binary.parent / ".." / "share" / "keldan-ruvu",
                   binary.parent / "share" / "keldan-ruvu"):
        if (folder / "keldan-ruvu.svg").is_file():
            return str(folder.resolve())
    raise AssertionError(f"no icons beside {binary}")


class TrayHost:
    """A tray host on screen: picture() is what it draws now.

    What a host shows as an item's tool tip is not read from the host: the Status Tray
    makes its tool tip only while the pointer rests on the item, in a window GTK leaves out
    of the accessibility tree, and waybar's accessible description of the item keeps the
    tool tip it had when first asked (GTK 3 refreshes it on a plain-text tool tip only,
    and waybar sets markup). Both show the item's ToolTip title and description, which a
    test reads from the item itself."""

    needs: tuple[str, ...] = ()   # the programs that read it

    @classmethod
    def missing(cls) -> list[str]:
        """The programs it needs that are not installed (as desktop_part's parts say it)."""
        return [program for program in cls.needs if not shutil.which(program)]

    def picture(self) -> Picture:
        raise NotImplementedError

    def steady_picture(self, timeout: float = DRAW_TIMEOUT) -> Picture:
        """The picture once two in a row are the same (the host is not drawing)."""
        return self.wait_for_picture(lambda _: True, "the tray never held still", timeout)

    def wait_for_picture(self, wanted: Callable[[Picture], bool], message: str,
                         timeout: float = DRAW_TIMEOUT,
                         describe: Callable[[Picture], str] | None = None) -> Picture:
        """The first steady picture that `wanted` accepts. Two pictures in a row must agree,
        so that one taken while the host was halfway through drawing is not taken for
        what it shows; on a timeout the message goes with the last picture (described by
        `describe`, when given)."""
        pictures: list[Picture] = []

        def steady_and_wanted():
            pictures[:] = [*pictures[-1:], self.picture()]
            return (len(pictures) == 2 and pictures[0] == pictures[1]
                    and wanted(pictures[1]) and pictures[1])
        try:
            return harness.wait_until(steady_and_wanted, timeout, 0.1, message)
        except AssertionError as failure:
            last = pictures[-1] if pictures else None
            detail = describe(last) if describe and last else (last.describe() if last else "")
            raise AssertionError(f"{failure}; the last picture: {detail}") from None


class XfceTray(TrayHost):
    """The panel of xfce.XfcePanel (the Status Tray alone) on the test's Xvfb, read from the
    X screen where the panel's window lies."""

    needs = ("import", "xdotool")
    window_class = "^xfce4-panel$"

    def __init__(self, panel: xfce.XfcePanel, timeout: float = 30.0) -> None:
        self.panel = panel
        self.geometry = harness.wait_until(self._panel_window, timeout, 0.2,
                                           "the panel's window never showed")

    @staticmethod
    def _panel_window() -> dict | None:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class",
                                XfceTray.window_class], capture_output=True, text=True,
                               timeout=10).stdout.split()
        for window in found:
            values = {}
            shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                                   capture_output=True, text=True, timeout=10, check=True)
            for line in shell.stdout.splitlines():
                key, _, value = line.partition("=")
                values[key] = value
            width, height = int(values["WIDTH"]), int(values["HEIGHT"])
            if width > 1 and height > 1:  # not the panel's hidden helper windows
                return {"x": int(values["X"]), "y": int(values["Y"]), "width": width,
                        "height": height}
        return None

    def picture(self) -> Picture:
        self.panel.ensure_running()
        # From the screen rather than from the panel's own window: what the X server
        # shows there, whichever window drew it.
        g = self.geometry
        return _capture(["import", "-window", "root", "-crop",
                         f"{g['width']}x{g['height']}+{g['x']}+{g['y']}", "+repage",
                         "-depth", "8", "ppm:-"])


class WaybarTray(TrayHost):
    """The bar of sway.Waybar (its tray module alone, along the top of the output), read
    through the compositor's screencopy with grim."""

    needs = ("grim",)

    def __init__(self, compositor: sway.Sway, bar: sway.Waybar) -> None:
        self.compositor, self.bar = compositor, bar
        self.env = {**os.environ, **compositor.client_environment()}
        self.height = json.loads(sway.WAYBAR_CONFIG)["height"]
        output = _capture(["grim", "-t", "ppm", "-"], self.env)
        self.width = output.width

    def picture(self) -> Picture:
        self.bar.ensure_running()
        return _capture(["grim", "-t", "ppm", "-g", f"0,0 {self.width}x{self.height}", "-"],
                        self.env)
