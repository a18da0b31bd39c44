#!/usr/bin/python3
"""A recording desktop notification server for the tests (a stand-in, see standin.py).

It owns org.freedesktop.Notifications on the test's session bus and answers
GetCapabilities, GetServerInformation, Notify (increasing ids, replaces_id honoured while
that notification is open) and CloseNotification, each recorded as an event with all its
arguments (Notify: app_name, replaces_id, app_icon, summary, body, actions, hints with
hint_types, expire_timeout, and the id it answered or the error it refused with).

Its commands send the server's signals:

  {"op": "click", "id": u, "action": s, "token": s}
      ActivationToken(id, token) first when the token is not empty, then
      ActionInvoked(id, action)
  {"op": "close-notification", "id": u, "reason": u}     NotificationClosed(id, reason)
  {"op": "inhibit", "on": b}      sets the Inhibited property (Do Not Disturb) and sends
                                  PropertiesChanged; only with --inhibited

Options: --no-sound leaves "sound" out of the capabilities; --markup adds "body-markup";
--refuse MESSAGE answers every Notify with a D-Bus error carrying MESSAGE; --renumber gives
a replacement a new id (as some servers do) instead of the id it replaces; --inhibited
true|false gives the server the read-only property Inhibited (its Do Not Disturb), which
servers without it lack.
"""

from __future__ import annotations

from pathlib import Path

from standin import Service, StandIn, dictionary, serve

BUS_NAME = "org.freedesktop.Notifications"
OBJECT_PATH = "/org/freedesktop/Notifications"
INTERFACE = "org.freedesktop.Notifications"

PROPERTIES_INTERFACE = "org.freedesktop.DBus.Properties"
INHIBITED_XML = '<property name="Inhibited" type="b" access="read"/>'

SERVER_XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="Notify">
      <arg type="s" name="app_name" direction="in"/>
      <arg type="u" name="replaces_id" direction="in"/>
      <arg type="s" name="app_icon" direction="in"/>
      <arg type="s" name="summary" direction="in"/>
      <arg type="s" name="body" direction="in"/>
      <arg type="as" name="actions" direction="in"/>
      <arg type="a{sv}" name="hints" direction="in"/>
      <arg type="i" name="expire_timeout" direction="in"/>
      <arg type="u" name="id" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" name="id" direction="in"/></method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="ActivationToken"><arg type="u"/><arg type="s"/></signal>
    {inhibited}
  </interface>
</node>
"""


class NotificationService(Service):
    """A recording desktop notification server."""

    names = (BUS_NAME,)

    @classmethod
    def add_arguments(cls, parser) -> None:
        parser.add_argument("--no-sound", action="store_true", help='leave out "sound"')
        parser.add_argument("--markup", action="store_true", help='list "body-markup"')
        parser.add_argument("--refuse", metavar="MESSAGE", help="answer Notify with this error")
        parser.add_argument("--renumber", action="store_true", help="new ids for replacements")
        parser.add_argument("--inhibited", choices=("true", "false"),
                            help="has the Inhibited property, with this value")

    def setup(self) -> None:
        options = self.options
        self.capabilities = (["actions", "body", "persistence"]
                             + ([] if options.no_sound else ["sound"])
                             + (["body-markup"] if options.markup else []))
        self.next_id = 1
        self.open_ids: set[int] = set()
        self.inhibited = None if options.inhibited is None else options.inhibited == "true"
        xml = SERVER_XML.replace("{inhibited}", "" if self.inhibited is None else INHIBITED_XML)
        interface = self.Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]
        self.bus.register_object(OBJECT_PATH, interface, self.on_call, self.on_get_property)

    def on_get_property(self, connection, sender, path, interface, name):
        self.record("Get", kind="call", sender=sender, property=name)
        return self.GLib.Variant("b", self.inhibited)

    def on_call(self, connection, sender, path, interface, method, params, invocation):
        Variant = self.GLib.Variant
        if method == "GetCapabilities":
            self.record(method, kind="call", sender=sender)
            invocation.return_value(Variant("(as)", (self.capabilities,)))
        elif method == "GetServerInformation":
            self.record(method, kind="call", sender=sender)
            invocation.return_value(
                Variant("(ssss)", ("Ruvu test server", "KELDAN Ruvu tests", "1.0", "1.3")))
        elif method == "Notify":
            self.notify(sender, params, invocation)
        elif method == "CloseNotification":
            (notification_id,) = params.unpack()
            self.record(method, kind="call", sender=sender, id=notification_id)
            invocation.return_value(None)
            if notification_id in self.open_ids:
                self.open_ids.discard(notification_id)
                self.emit(OBJECT_PATH, INTERFACE, "NotificationClosed", "(uu)", notification_id, 3)

    def notify(self, sender, params, invocation) -> None:
        app_name, replaces_id, app_icon, summary, body, actions, _, expire_timeout = params.unpack()
        hints, hint_types = dictionary(params.get_child_value(6))
        call = {"kind": "call", "sender": sender, "app_name": app_name,
                "replaces_id": replaces_id, "app_icon": app_icon, "summary": summary,
                "body": body, "actions": list(actions), "hints": hints,
                "hint_types": hint_types, "expire_timeout": expire_timeout}
        if self.options.refuse is not None:
            self.record("Notify", refused=self.options.refuse, **call)
            invocation.return_dbus_error("org.freedesktop.Notifications.Error.Refused",
                                         self.options.refuse)
            return
        if replaces_id in self.open_ids and not self.options.renumber:
            notification_id = replaces_id
        else:
            self.open_ids.discard(replaces_id)
            notification_id = self.next_id
            self.next_id += 1
        self.open_ids.add(notification_id)
        self.record("Notify", id=notification_id, **call)
        invocation.return_value(self.GLib.Variant("(u)", (notification_id,)))

    def command(self, op: str, command: dict) -> dict:
        if op == "click":
            if command.get("token"):
                self.emit(OBJECT_PATH, INTERFACE, "ActivationToken", "(us)", command["id"],
                          command["token"])
            self.emit(OBJECT_PATH, INTERFACE, "ActionInvoked", "(us)", command["id"],
                      command.get("action", "default"))
        elif op == "inhibit":
            if self.inhibited is None:
                raise ValueError("this server has no Inhibited property")
            self.inhibited = bool(command["on"])
            Variant = self.GLib.Variant
            self.bus.emit_signal(None, OBJECT_PATH, PROPERTIES_INTERFACE, "PropertiesChanged",
                                 Variant("(sa{sv}as)", (INTERFACE,
                                                        {"Inhibited": Variant("b", self.inhibited)},
                                                        [])))
            self.record("PropertiesChanged", kind="emitted", path=OBJECT_PATH,
                        interface=PROPERTIES_INTERFACE, inhibited=self.inhibited)
        elif op == "close-notification":
            self.open_ids.discard(command["id"])
            self.emit(OBJECT_PATH, INTERFACE, "NotificationClosed", "(uu)", command["id"],
                      command.get("reason", 2))
        else:
            return super().command(op, command)
        return {}


class NotificationServer(StandIn):
    """The notification server as a child process of the test."""

    name = "notification-server"
    script = str(Path(__file__).resolve())

    def __init__(self, sound: bool = True, refuse: str | None = None, renumber: bool = False,
                 markup: bool = False, inhibited: bool | None = None) -> None:
        super().__init__(*(["--no-sound"] if not sound else []),
                         *(["--inhibited", str(inhibited).lower()] if inhibited is not None
                           else []),
                         *(["--refuse", refuse] if refuse is not None else []),
                         *(["--renumber"] if renumber else []),
                         *(["--markup"] if markup else []))

    def notifications(self, **match) -> list[dict]:
        return self.events("Notify", **match)

    def notification(self, summary: str | None = None, timeout: float = 15.0, **match) -> dict:
        """The first Notify call (with this summary, when given), once it has come."""
        if summary is not None:
            match["summary"] = summary
        return self.wait_for("Notify", timeout=timeout, **match)

    def click(self, notification_id: int, action: str = "default", token: str = "") -> None:
        """The user clicks the notification: its signals are on their way once this returns."""
        self.ask("click", id=notification_id, action=action, token=token)

    def close_notification(self, notification_id: int, reason: int = 2) -> None:
        self.ask("close-notification", id=notification_id, reason=reason)

    def inhibit(self, on: bool) -> None:
        """Do Not Disturb turned on or off: PropertiesChanged is on its way once this returns."""
        self.ask("inhibit", on=on)


if __name__ == "__main__":
    serve(NotificationService)
