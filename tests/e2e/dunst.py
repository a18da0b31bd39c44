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

    def command_line(self) -> list[str]:
        return ["dunst", "-config", self.config_file("dunst/dunstrc")]

    def set_paused(self, paused: bool) -> None:
        """Holds banners back (True) or shows them again, as the user's dunstctl does."""
        run_tool("dunstctl", "set-paused", "true" if paused else "false")

    def paused(self) -> bool:
        return run_tool("dunstctl", "is-paused").strip() == "true"
