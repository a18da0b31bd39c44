"""sway 1.7, headless, with the clients of a sway desktop: mako (the notification daemon,
whose Do Not Disturb is its mode "do-not-disturb") and waybar (its tray module is a
StatusNotifier host).

sway refuses to run as root, so it runs in a user namespace of its own as user 1000 (root
outside), on wlroots' headless backend with the software renderer and no input devices,
in a private 0700 runtime folder. Clients run outside the namespace with
`client_environment()`: the runtime folder and sway's Wayland socket. They share the test's
session bus, so mako's bus name is on it.

    compositor = sway.Sway().start_for(test)
    daemon = sway.Mako(compositor).start_for(test)    # owns org.freedesktop.Notifications
    daemon.add_mode("do-not-disturb")
    sway.Waybar(compositor).start_for(test)           # its tray: a StatusNotifier host

The seat has no pointer or keyboard until a client makes virtual ones
(zwlr_virtual_pointer_v1, zwp_virtual_keyboard_v1) and keeps them.
"""

from __future__ import annotations

from desktop_part import DesktopPart, run_tool

CONFIG = """output HEADLESS-1 resolution 1600x1000
"""

WAYBAR_CONFIG = """{"layer": "top", "position": "top", "height": 30, "modules-right": ["tray"],
 "tray": {"icon-size": 21, "spacing": 4}}
"""


class Sway(DesktopPart):
    name = "sway"
    needs = ("sway", "unshare")

    def __init__(self) -> None:
        super().__init__()
        self.runtime_dir = self.home / "runtime"
        self.config_path = self.home / "sway.config"

    def prepare(self) -> None:
        self.runtime_dir.mkdir(mode=0o700, exist_ok=True)
        self.config_path.write_text(CONFIG)

    def command_line(self) -> list[str]:
        return ["unshare", "--user", "--map-user=1000", "--map-group=1000",
                "sway", "-c", str(self.config_path)]

    def own_environment(self) -> dict:
        return {"XDG_RUNTIME_DIR": str(self.runtime_dir), "WLR_BACKENDS": "headless",
                "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"}

    def environment(self) -> dict:
        # Its own headless outputs, never a window on the test's X display or another
        # compositor.
        env = super().environment()
        for nested in ("WAYLAND_DISPLAY", "DISPLAY"):
            env.pop(nested, None)
        return env

    def socket(self) -> str | None:
        """The name of its Wayland socket, once it has opened one."""
        found = sorted(p.name for p in self.runtime_dir.glob("wayland-*")
                       if not p.name.endswith(".lock"))
        return found[0] if found else None

    def settled(self) -> bool:
        return self.socket() is not None and any(self.runtime_dir.glob("sway-ipc.*.sock"))

    def client_environment(self) -> dict:
        """What a client needs to run on this compositor."""
        return {"XDG_RUNTIME_DIR": str(self.runtime_dir), "WAYLAND_DISPLAY": self.socket()}


class SwayClient(DesktopPart):
    """A program that runs on a Sway."""

    def __init__(self, compositor: Sway) -> None:
        super().__init__(extra_env=compositor.client_environment())
        self.compositor = compositor


class Mako(SwayClient):
    name = "mako"
    needs = ("mako", "makoctl", "busctl", "jq")
    bus_name = "org.freedesktop.Notifications"

    def command_line(self) -> list[str]:
        return ["mako", "--config", self.config_file("mako/config")]

    def makoctl(self, *args: str) -> str:
        """Runs makoctl against this mako (on the test's session bus)."""
        return run_tool("makoctl", *args)

    def modes(self) -> list[str]:
        return self.makoctl("mode").split()

    def add_mode(self, mode: str) -> None:
        self.makoctl("mode", "-a", mode)

    def remove_mode(self, mode: str) -> None:
        self.makoctl("mode", "-r", mode)


class Waybar(SwayClient):
    """waybar with its tray module only; ready once the tray watches for items."""

    name = "waybar"
    needs = ("waybar",)
    bus_name = "org.kde.StatusNotifierWatcher"

    def prepare(self) -> None:
        (self.home / "waybar.json").write_text(WAYBAR_CONFIG)
        (self.home / "waybar.css").write_text("")

    def command_line(self) -> list[str]:
        return ["waybar", "-c", str(self.home / "waybar.json"), "-s",
                str(self.home / "waybar.css")]

