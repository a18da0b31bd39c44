#!/usr/bin/python3
"""A StatusNotifierWatcher for the tests (a stand-in, see standin.py).

It owns org.kde.StatusNotifierWatcher on the test's session bus, as a tray host's watcher
does, and records each RegisterStatusNotifierItem call as an event with the sender, the
service it was given and the object path of the item ("path": the service when it is one,
else /StatusNotifierItem). It says a host is registered.
"""

from __future__ import annotations

from pathlib import Path

from standin import Service, StandIn, serve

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


class WatcherService(Service):
    """A StatusNotifierWatcher that records the items registering with it."""

    names = ("org.kde.StatusNotifierWatcher",)

    def setup(self) -> None:
        self.items: list[str] = []
        interface = self.Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        self.bus.register_object("/StatusNotifierWatcher", interface, self.on_call,
                                 self.on_property, None)

    def on_call(self, connection, sender, path, interface, method, params, invocation):
        service = params.unpack()[0]
        item_path = service if service.startswith("/") else "/StatusNotifierItem"
        if method == "RegisterStatusNotifierItem":
            self.items.append(item_path)
        self.record(method, kind="call", sender=sender, service=service, path=item_path)
        invocation.return_value(None)

    def on_property(self, connection, sender, path, interface, name):
        GLib = self.GLib
        return {
            "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
            "ProtocolVersion": GLib.Variant("i", 0),
            "RegisteredStatusNotifierItems": GLib.Variant("as", self.items),
        }.get(name)


class StatusNotifierWatcher(StandIn):
    """The watcher as a child process of the test."""

    name = "watcher"
    script = str(Path(__file__).resolve())


if __name__ == "__main__":
    serve(WatcherService)
