#!/usr/bin/python3
"""A tray item of the test's own (a stand-in, see standin.py): the plainest item a host can
draw, an icon name in an icon folder and nothing else, so that a test learns what the host
draws for that icon (tray_hosts.py compares the program's item with it).

It serves org.kde.StatusNotifierItem at /StatusNotifierItem on the test's session bus,
Status "Active", with the --icon-name found in the --icon-theme-path folder, no pixmap, no
attention icon, no menu; and registers with the watcher (the host's) before it is ready.
Ending it takes the item off the host.
"""

from __future__ import annotations

from pathlib import Path

from standin import Service, StandIn, serve

ITEM_PATH = "/StatusNotifierItem"
ITEM_XML = """<node><interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="IconThemePath" type="s" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <signal name="NewIcon"/>
  <signal name="NewStatus"><arg type="s"/></signal>
</interface></node>"""


class ReferenceService(Service):
    """A tray item showing one icon by name."""

    @classmethod
    def add_arguments(cls, parser) -> None:
        parser.add_argument("--icon-name", required=True)
        parser.add_argument("--icon-theme-path", required=True)

    def setup(self) -> None:
        GLib = self.GLib
        interface = self.Gio.DBusNodeInfo.new_for_xml(ITEM_XML).interfaces[0]
        self.properties = {
            "Category": GLib.Variant("s", "ApplicationStatus"),
            "Id": GLib.Variant("s", "ruvu-test-reference"),
            "Title": GLib.Variant("s", "Reference"),
            "Status": GLib.Variant("s", "Active"),
            "IconName": GLib.Variant("s", self.options.icon_name),
            "IconPixmap": GLib.Variant("a(iiay)", []),
            "IconThemePath": GLib.Variant("s", self.options.icon_theme_path),
            "AttentionIconName": GLib.Variant("s", ""),
            "ToolTip": GLib.Variant("(sa(iiay)ss)", ("", [], "", "")),
            "ItemIsMenu": GLib.Variant("b", False),
        }
        self.bus.register_object(ITEM_PATH, interface, None, self.on_property, None)
        self.bus.call_sync("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                           "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem",
                           GLib.Variant("(s)", (ITEM_PATH,)), None,
                           self.Gio.DBusCallFlags.NONE, 5000, None)

    def on_property(self, connection, sender, path, interface, name):
        self.record("Get", kind="call", sender=sender, name=name)
        return self.properties.get(name)


class ReferenceItem(StandIn):
    """The item as a child process of the test."""

    name = "reference-item"
    script = str(Path(__file__).resolve())

    def __init__(self, icon_name: str, icon_theme_path: str) -> None:
        super().__init__("--icon-name", icon_name, "--icon-theme-path", icon_theme_path)


if __name__ == "__main__":
    serve(ReferenceService)
