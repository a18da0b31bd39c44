"""Xfce 4.18's parts on the test's Xvfb and session bus: the settings service (xfconfd), the
window manager (xfwm4), the panel (xfce4-panel, whose Status Tray plugin is the
StatusNotifier host and the old X11 tray in one) and the notification daemon
(xfce4-notifyd, whose Do Not Disturb is xfconf's `xfce4-notifyd` `/do-not-disturb`).

    conf = xfce.Xfconfd().start_for(test)            # org.xfce.Xfconf, settings in its home
    xfce.Xfwm4().start_for(test)
    xfce.XfcePanel().start_for(test)                  # one panel with the Status Tray
    daemon = xfce.XfceNotifyd().start_for(test)       # org.freedesktop.Notifications
    conf.set("xfce4-notifyd", "/do-not-disturb", True)

Start xfconfd first: the others read their settings from it (a panel started without it
asks the user to set one up).
"""

from __future__ import annotations

from desktop_part import DesktopPart, name_owner, run_tool

LIBEXEC = "/usr/lib/x86_64-linux-gnu/xfce4"

# One panel along the top with the Status Tray plugin only (xfconf's channel file).
PANEL_CHANNEL = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="length" type="uint" value="100"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""


class Xfconfd(DesktopPart):
    """Xfce's settings service; its channel files live in its own home."""

    name = "xfconfd"
    needs = (f"{LIBEXEC}/xfconf/xfconfd", "xfconf-query")
    bus_name = "org.xfce.Xfconf"

    @property
    def channel_folder(self):
        return self.home / "config" / "xfce4" / "xfconf" / "xfce-perchannel-xml"

    def prepare(self) -> None:
        self.channel_folder.mkdir(parents=True, exist_ok=True)
        (self.channel_folder / "xfce4-panel.xml").write_text(PANEL_CHANNEL)

    def command_line(self) -> list[str]:
        return [f"{LIBEXEC}/xfconf/xfconfd"]

    def set(self, channel: str, prop: str, value: bool | int | str) -> None:
        """Sets a property (making it when new), as the desktop's settings dialogs do."""
        kind = {bool: "bool", int: "int", str: "string"}[type(value)]
        text = str(value).lower() if isinstance(value, bool) else str(value)
        run_tool("xfconf-query", "-c", channel, "-p", prop, "-n", "-t", kind, "-s", text)

    def reset(self, channel: str, prop: str) -> None:
        """Removes a property: back to the program's default."""
        run_tool("xfconf-query", "-c", channel, "-p", prop, "-r")


class XfceNotifyd(DesktopPart):
    name = "xfce4-notifyd"
    needs = (f"{LIBEXEC}/notifyd/xfce4-notifyd",)
    bus_name = "org.freedesktop.Notifications"

    def command_line(self) -> list[str]:
        return [f"{LIBEXEC}/notifyd/xfce4-notifyd"]


class Xfwm4(DesktopPart):
    name = "xfwm4"
    needs = ("xfwm4",)

    def command_line(self) -> list[str]:
        return ["xfwm4", "--compositor=off"]


class XfcePanel(DesktopPart):
    """The panel of PANEL_CHANNEL; ready once its Status Tray watches for tray items (it
    owns org.kde.StatusNotifierWatcher)."""

    name = "xfce4-panel"
    needs = ("xfce4-panel",)
    bus_name = "org.kde.StatusNotifierWatcher"

    def command_line(self) -> list[str]:
        return ["xfce4-panel", "--disable-wm-check"]

    def settled(self) -> bool:
        return name_owner("org.xfce.Panel") != ""
