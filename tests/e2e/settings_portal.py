#!/usr/bin/python3
"""A stand-in for the desktop's settings portal (see standin.py).

It owns org.freedesktop.portal.Desktop on the test's session bus and serves
org.freedesktop.portal.Settings at /org/freedesktop/portal/desktop with one setting,
org.freedesktop.appearance color-scheme (u: 0 no preference, 1 dark, 2 light): ReadOne
answers it as v, Read (the older method) as v in v, ReadAll as a{sa{sv}}; every call is
recorded. --color-scheme N sets the first value; --without-setting answers both reads of
it with org.freedesktop.portal.Error.NotFound, as a portal without an appearance backend
does; --read-only-old leaves ReadOne out, as portals before version 2 do.

Its command {"op": "set", "value": u} changes the value and sends
SettingChanged("org.freedesktop.appearance", "color-scheme", <u>).
"""

from __future__ import annotations

from pathlib import Path

from standin import Service, StandIn, serve

BUS_NAME = "org.freedesktop.portal.Desktop"
OBJECT_PATH = "/org/freedesktop/portal/desktop"
INTERFACE = "org.freedesktop.portal.Settings"
NAMESPACE = "org.freedesktop.appearance"
KEY = "color-scheme"

READ_ONE_XML = """
    <method name="ReadOne">
      <arg type="s" name="namespace" direction="in"/><arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>"""

PORTAL_XML = """
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadAll">
      <arg type="as" name="namespaces" direction="in"/>
      <arg type="a{sa{sv}}" name="value" direction="out"/>
    </method>
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/><arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>%s
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/><arg type="s" name="key"/><arg type="v" name="value"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""


class SettingsPortal(Service):
    """The settings portal with the appearance's color-scheme."""

    names = (BUS_NAME,)

    @classmethod
    def add_arguments(cls, parser) -> None:
        parser.add_argument("--color-scheme", type=int, default=0)
        parser.add_argument("--without-setting", action="store_true")
        parser.add_argument("--read-only-old", action="store_true")

    def setup(self) -> None:
        self.value = self.options.color_scheme
        xml = PORTAL_XML % ("" if self.options.read_only_old else READ_ONE_XML)
        info = self.Gio.DBusNodeInfo.new_for_xml(xml)
        self.bus.register_object(OBJECT_PATH, info.interfaces[0], self.on_call, self.on_property,
                                 None)

    def on_property(self, connection, sender, path, interface, name):
        return self.GLib.Variant("u", 1 if self.options.read_only_old else 2)

    def on_call(self, connection, sender, path, interface, method, params, invocation):
        GLib = self.GLib
        args = params.unpack()
        self.record(method, kind="call", sender=sender, args=list(args))
        value = GLib.Variant("u", self.value)
        if method == "ReadAll":
            settings = {} if self.options.without_setting else {NAMESPACE: {KEY: value}}
            invocation.return_value(GLib.Variant("(a{sa{sv}})", (settings,)))
        elif tuple(args) != (NAMESPACE, KEY) or self.options.without_setting:
            invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound",
                                         "Requested setting not found")
        elif method == "ReadOne":
            invocation.return_value(GLib.Variant("(v)", (value,)))
        else:
            invocation.return_value(GLib.Variant("(v)", (GLib.Variant("v", value),)))

    def command(self, op: str, command: dict) -> dict:
        if op != "set":
            raise ValueError(f"unknown op {op}")
        self.value = int(command["value"])
        self.bus.emit_signal(None, OBJECT_PATH, INTERFACE, "SettingChanged",
                             self.GLib.Variant("(ssv)", (NAMESPACE, KEY,
                                                         self.GLib.Variant("u", self.value))))
        self.record("SettingChanged", kind="emitted", value=self.value)
        return {"value": self.value}


class SettingsPortalStandIn(StandIn):
    """The portal as a child process of the test."""

    name = "settings-portal"
    script = str(Path(__file__).resolve())

    def set(self, value: int) -> None:
        self.ask("set", value=value)


if __name__ == "__main__":
    serve(SettingsPortal)
