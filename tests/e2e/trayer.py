"""trayer, a standalone old-style system tray (XEmbed, the _NET_SYSTEM_TRAY_S0 selection,
no StatusNotifier host), on the test's Xvfb: what the tray item falls back to on an X11
desktop whose panel takes only such icons.

    tray = trayer.Trayer().start_for(test)   # owns the tray selection
    icons = tray.icons()                      # the windows docked in it, by class
    pixels = tray.picture(icons[0]["id"])     # what the tray shows of one of them
"""

from __future__ import annotations

import re
import subprocess

from desktop_part import DesktopPart, run_tool


class Trayer(DesktopPart):
    name = "trayer"
    needs = ("trayer", "xwininfo", "import")

    def command_line(self) -> list[str]:
        return ["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                "--width", "200", "--height", "32", "--transparent", "false",
                "--SetDockType", "true"]

    def settled(self) -> bool:
        return bool(self._panel())

    @staticmethod
    def _tree(*window: str) -> str:
        """xwininfo's window tree. It walks the tree one request at a time, so a window
        that goes meanwhile (an icon leaving the tray) fails the walk: walked again then."""
        for _ in range(4):
            try:
                return run_tool("xwininfo", *window, "-tree")
            except AssertionError as failure:
                if "Bad Window" not in str(failure) and "Bad Drawable" not in str(failure):
                    raise
                last = failure
        raise last

    def _panel(self) -> str | None:
        tree = self._tree("-root")
        found = re.search(r"^\s+(0x[0-9a-f]+) \"panel\": \(\"panel\" \"trayer\"\)", tree, re.M)
        return found.group(1) if found else None

    def icons(self) -> list[dict]:
        """The icons docked in the tray: each window inside the tray's panel that has a
        class, as {"id", "name", "class"}."""
        panel = self._panel()
        if panel is None:
            return []
        tree = self._tree("-id", panel)
        return [{"id": m.group(1), "name": m.group(2), "class": m.group(3)}
                for m in re.finditer(r"(0x[0-9a-f]+) \"([^\"]*)\": \(\"[^\"]*\" \"([^\"]*)\"\)",
                                     tree)]

    def icon_of(self, window_class: str) -> dict | None:
        """The docked icon of this window class (GTK capitalises its first letter)."""
        return next((i for i in self.icons() if i["class"].lower() == window_class.lower()),
                    None)

    def picture(self, window_id: str) -> bytes:
        """The pixels the tray shows of a docked icon (RGB, row by row)."""
        return subprocess.run(["import", "-window", window_id, "rgb:-"], capture_output=True,
                              check=True, timeout=15).stdout

    def click(self, window_id: str, button: int) -> None:
        """A click inside the docked icon, through XTEST as the pointer's."""
        subprocess.run(["xdotool", "mousemove", "--window", window_id, "8", "8", "click",
                        str(button)], check=True, capture_output=True, timeout=10)
