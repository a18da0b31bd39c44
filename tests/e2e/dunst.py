"""dunst, the notification daemon, on the test's Xvfb and session bus.

    daemon = dunst.Dunst().start_for(test)   # owns org.freedesktop.Notifications
    daemon.set_paused(True)                  # its Do Not Disturb, as dunstctl sets it
"""

from __future__ import annotations

from desktop_part import DesktopPart, run_tool


class Dunst(DesktopPart):
    name = "dunst"
    needs = ("dunst", "dunstctl")
    bus_name = "org.freedesktop.Notifications"

    def prepare(self) -> None:
        # An empty configuration file of its own: the machine's /etc/xdg/dunst/dunstrc and
        # the defaults built into dunst apply, nothing of the user running the tests.
        (self.home / "config" / "dunst").mkdir(parents=True, exist_ok=True)
        (self.home / "config" / "dunst" / "dunstrc").write_text("")

    def command_line(self) -> list[str]:
        return ["dunst", "-config", str(self.home / "config" / "dunst" / "dunstrc")]

    def set_paused(self, paused: bool) -> None:
        """Holds banners back (True) or shows them again, as the user's dunstctl does."""
        run_tool("dunstctl", "set-paused", "true" if paused else "false")

    def paused(self) -> bool:
        return run_tool("dunstctl", "is-paused").strip() == "true"
