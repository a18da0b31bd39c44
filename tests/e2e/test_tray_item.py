"""The tray item as a StatusNotifierItem: a StatusNotifierWatcher of the test's own on the
session bus takes the item's registration, then the item's properties and its menu
(com.canonical.dbusmenu) are read, and an entry is clicked, as a tray host would.
"""

from __future__ import annotations

import threading
import time
import unittest
from pathlib import Path

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from harness import DeskServer, RuvuProcess, find_frame, wait_until  # noqa: E402
from probe_support import DesktopProbe  # noqa: E402

WATCHER_XML = """<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
</interface></node>"""

TRAY_MENU = [
    ("Open KELDAN Ruvu", None),
    ("Notifications", "checkmark"),
    ("Connection…", None),
    None,
    ("Quit KELDAN Ruvu", None),
]


class FakeWatcher:
    """org.kde.StatusNotifierWatcher on the session bus, in a thread of its own; keeps the
    (sender, object path) of every item that registers."""

    def __init__(self) -> None:
        self.items: list[tuple[str, str]] = []
        self._ready = threading.Event()
        self._context = GLib.MainContext.new()
        self._loop = GLib.MainLoop.new(self._context, False)
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()
        if not self._ready.wait(10):
            raise RuntimeError("the watcher did not get its name")

    def _run(self) -> None:
        self._context.push_thread_default()
        # A connection of its own: closing it at the end takes the name and object away.
        bus = self._bus = Gio.DBusConnection.new_for_address_sync(
            Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None),
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        interface = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        bus.register_object("/StatusNotifierWatcher", interface, self._call, self._property, None)
        Gio.bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher",
                                       Gio.BusNameOwnerFlags.NONE,
                                       lambda *args: self._ready.set(), None)
        self._loop.run()
        bus.close_sync(None)
        self._context.pop_thread_default()

    def _call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "RegisterStatusNotifierItem":
            service = parameters.unpack()[0]
            self.items.append((sender, service if service.startswith("/") else "/StatusNotifierItem"))
        invocation.return_value(None)

    def _property(self, connection, sender, path, interface, name):
        return {
            "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
            "ProtocolVersion": GLib.Variant("i", 0),
            "RegisteredStatusNotifierItems": GLib.Variant("as", [p for _, p in self.items]),
        }.get(name)

    def stop(self) -> None:
        self._context.invoke_full(GLib.PRIORITY_DEFAULT, self._loop.quit)
        self._thread.join(5)


class TrayClient:
    """What a tray host reads of one registered item."""

    def __init__(self, sender: str, path: str) -> None:
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.sender, self.path = sender, path

    def _call(self, path, interface, method, args, signature):
        return self.bus.call_sync(self.sender, path, interface, method,
                                  GLib.Variant(signature, args) if signature else None, None,
                                  Gio.DBusCallFlags.NONE, 5000, None).unpack()

    def properties(self) -> dict:
        return self._call(self.path, "org.freedesktop.DBus.Properties", "GetAll",
                          ("org.kde.StatusNotifierItem",), "(s)")[0]

    def menu(self) -> list[tuple[int, dict]]:
        """The top-level menu entries as (id, properties)."""
        menu = self.properties()["Menu"]
        _, (_, _, children) = self._call(menu, "com.canonical.dbusmenu", "GetLayout",
                                         (0, -1, []), "(iias)")
        return [(child[0], child[1]) for child in children]

    def click(self, entry_id: int) -> None:
        menu = self.properties()["Menu"]
        self._call(menu, "com.canonical.dbusmenu", "Event",
                   (entry_id, "clicked", GLib.Variant("s", ""), 0), "(isvu)")


def entries(menu: list[tuple[int, dict]]) -> list:
    return [None if props.get("type") == "separator" else (props.get("label"), props.get("toggle-type"))
            for _, props in menu]


class TrayItemTest(unittest.TestCase):
    def setUp(self) -> None:
        self.watcher = FakeWatcher()
        self.addCleanup(self.watcher.stop)

    def registered(self) -> TrayClient:
        wait_until(lambda: self.watcher.items, 15, message="no item registered with the watcher")
        return TrayClient(*self.watcher.items[0])

    def test_properties_label_and_menu_of_the_item(self):
        with DesktopProbe() as probe:
            probe.wait_for("launched", timeout=30)
            tray = self.registered()
            props = tray.properties()
            expected = {"Id": "com.keldanruvu.Ruvu", "Category": "ApplicationStatus",
                        "Status": "Active", "Title": "KELDAN Ruvu", "IconName": "keldan-ruvu",
                        "IconAccessibleDesc": "KELDAN Ruvu", "XAyatanaLabel": ""}
            self.assertEqual({k: props.get(k) for k in expected}, expected)
            icon = Path(props["IconThemePath"]) / "keldan-ruvu.svg"
            self.assertTrue(icon.is_file(), icon)
            self.assertIn("<svg", icon.read_text())

            for title in (" 3", " 12", ""):
                with self.subTest(label=title):
                    probe.send("tray-title", title=title)
                    wait_until(lambda: tray.properties()["XAyatanaLabel"] == title, 5)

            menu = tray.menu()
            self.assertEqual(entries(menu), TRAY_MENU)
            notifications = dict(menu)[menu[1][0]]
            self.assertEqual(notifications["toggle-state"], 1)
            self.assertFalse(any("shortcut" in props for _, props in menu), "no shortcuts in the tray")

    def test_a_click_on_an_entry_sends_its_command_and_leaves_the_check_mark_to_the_program(self):
        with DesktopProbe() as probe:
            probe.wait_for("launched", timeout=30)
            tray = self.registered()
            menu = tray.menu()
            for index, command in ((0, "ShowInbox"), (1, "ToggleNotifications"), (2, "Connection")):
                with self.subTest(command=command):
                    mark = probe.mark()
                    tray.click(menu[index][0])
                    probe.wait_for("command", after=mark, command=command)
            time.sleep(0.3)
            self.assertEqual(dict(tray.menu())[menu[1][0]]["toggle-state"], 1,
                             "the click changed the check mark by itself")

    def test_the_program_item_and_its_quit_entry(self):
        with DeskServer(auto_sign_in=True) as desk, RuvuProcess(service_url=desk.base_url) as app:
            find_frame(process=app, timeout=30)
            tray = self.registered()
            self.assertEqual(tray.properties()["Title"], "KELDAN Ruvu")
            menu = tray.menu()
            shown = entries(menu)
            # The second entry's title follows the notification state; the rest is fixed.
            self.assertEqual(shown[:1] + shown[2:], TRAY_MENU[:1] + TRAY_MENU[2:])
            self.assertEqual(shown[1][1], "checkmark")
            tray.click(menu[4][0])
            self.assertEqual(app.wait_exit(15), 0)


if __name__ == "__main__":
    unittest.main()
