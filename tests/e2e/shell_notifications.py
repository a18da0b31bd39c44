#!/usr/bin/python3
"""The desktop shell's notification service for the tests (a stand-in, see standin.py):
org.gtk.Notifications as GLib's GNotification posts to it, recording every call, and
clicking as the shell does.

It owns org.gtk.Notifications and answers, each recorded as an event with its arguments:

  AddNotification(s app_id, s id, a{sv} notification)
      "notification" holds the fields in plain form, "types" their D-Bus types; a later
      AddNotification with the same app_id and id replaces the one kept
  RemoveNotification(s app_id, s id)

Its commands:

  {"op": "click", "app_id": s, "id": s, "token": s}
      the user clicks a kept notification: as the shell does, with a "default-action"
      of the form app.NAME it calls org.freedesktop.Application.ActivateAction(NAME,
      [default-action-target] or [], platform data) on the bus name app_id, and without
      one Activate(platform data); the platform data carry the token as
      "activation-token" and "desktop-startup-id". The call may start the application
      (D-Bus activation). Answered with {"method", "error"} once the call returned.
  {"op": "activate-action", "app_id": s, "action": s, "target": [type, value] | null,
   "token": s}
      the same call with arguments of the test's own (a forged or malformed click)
  {"op": "activate", "app_id": s, "token": s}
      Activate(platform data), as a launcher of a DBusActivatable desktop entry calls it
"""

from __future__ import annotations

from pathlib import Path

from standin import Service, StandIn, dictionary, serve

BUS_NAME = "org.gtk.Notifications"
OBJECT_PATH = "/org/gtk/Notifications"

SERVICE_XML = """
<node>
  <interface name="org.gtk.Notifications">
    <method name="AddNotification">
      <arg type="s" name="app_id" direction="in"/>
      <arg type="s" name="id" direction="in"/>
      <arg type="a{sv}" name="notification" direction="in"/>
    </method>
    <method name="RemoveNotification">
      <arg type="s" name="app_id" direction="in"/>
      <arg type="s" name="id" direction="in"/>
    </method>
  </interface>
</node>
"""
# How long a click waits for the application, which the bus may have to start first.
CLICK_TIMEOUT_MS = 90000


def object_path(app_id: str) -> str:
    """The application's object path, as GApplication derives it from its id."""
    return "/" + app_id.replace(".", "/").replace("-", "_")


class ShellNotificationService(Service):
    """A recording org.gtk.Notifications."""

    names = (BUS_NAME,)

    def setup(self) -> None:
        self.kept: dict[tuple[str, str], object] = {}
        interface = self.Gio.DBusNodeInfo.new_for_xml(SERVICE_XML).interfaces[0]
        self.bus.register_object(OBJECT_PATH, interface, self.on_call, None)

    def on_call(self, connection, sender, path, interface, method, params, invocation):
        if method == "AddNotification":
            app_id = params.get_child_value(0).get_string()
            notification_id = params.get_child_value(1).get_string()
            fields = params.get_child_value(2)
            values, types = dictionary(fields)
            target = fields.lookup_value("default-action-target", None)
            self.kept[(app_id, notification_id)] = fields
            self.record(method, kind="call", sender=sender, app_id=app_id, id=notification_id,
                        notification=values, types=types,
                        target_type=target.get_type_string() if target else None)
        elif method == "RemoveNotification":
            app_id, notification_id = params.unpack()
            self.kept.pop((app_id, notification_id), None)
            self.record(method, kind="call", sender=sender, app_id=app_id, id=notification_id)
        invocation.return_value(None)

    def platform_data(self, token: str):
        Variant = self.GLib.Variant
        data = {}
        if token:
            data = {"activation-token": Variant("s", token),
                    "desktop-startup-id": Variant("s", token)}
        return data

    def call_application(self, app_id: str, method: str, arguments) -> dict:
        try:
            self.bus.call_sync(app_id, object_path(app_id), "org.freedesktop.Application", method,
                               arguments, None, self.Gio.DBusCallFlags.NONE, CLICK_TIMEOUT_MS,
                               None)
            return {"method": method, "error": None}
        except self.GLib.Error as error:
            return {"method": method, "error": error.message}

    def command(self, op: str, command: dict) -> dict:
        Variant = self.GLib.Variant
        token = command.get("token", "")
        app_id = command["app_id"]
        if op == "click":
            fields = self.kept[(app_id, command["id"])]
            action = fields.lookup_value("default-action", None)
            if action is None:
                return self.call_application(app_id, "Activate",
                                             Variant("(a{sv})", (self.platform_data(token),)))
            name = action.get_string()
            if not name.startswith("app."):
                raise ValueError(f"not an application action: {name}")
            target = fields.lookup_value("default-action-target", None)
            arguments = Variant.new_tuple(Variant("s", name[len("app."):]),
                                          Variant.new_array(self.GLib.VariantType("v"),
                                                            [Variant("v", target)] if target
                                                            else []),
                                          Variant("a{sv}", self.platform_data(token)))
            return self.call_application(app_id, "ActivateAction", arguments)
        if op == "activate":
            return self.call_application(app_id, "Activate",
                                         Variant("(a{sv})", (self.platform_data(token),)))
        if op == "activate-action":
            target = command.get("target")
            targets = [Variant("v", Variant(target[0], target[1]))] if target else []
            arguments = Variant.new_tuple(Variant("s", command["action"]),
                                          Variant.new_array(self.GLib.VariantType("v"), targets),
                                          Variant("a{sv}", self.platform_data(token)))
            return self.call_application(app_id, "ActivateAction", arguments)
        return super().command(op, command)


class ShellNotifications(StandIn):
    """The shell's notification service as a child process of the test."""

    name = "shell-notifications"
    script = str(Path(__file__).resolve())

    def additions(self, **match) -> list[dict]:
        return self.events("AddNotification", **match)

    def addition(self, timeout: float = 30.0, after: int = 0, **match) -> dict:
        """The first AddNotification (from position `after` on) with these members."""
        return self.wait_for("AddNotification", after=after, timeout=timeout, **match)

    def click(self, app_id: str, notification_id: str, token: str = "") -> dict:
        """Clicks a kept notification as the shell does; returns once the application
        answered (started by the bus first, where it had to be)."""
        return self.ask("click", timeout=120, app_id=app_id, id=notification_id, token=token)

    def activate(self, app_id: str, token: str = "") -> dict:
        return self.ask("activate", timeout=120, app_id=app_id, token=token)

    def activate_action(self, app_id: str, action: str, target: tuple | None,
                        token: str = "") -> dict:
        return self.ask("activate-action", timeout=120, app_id=app_id, action=action,
                        target=list(target) if target else None, token=token)


if __name__ == "__main__":
    serve(ShellNotificationService)
