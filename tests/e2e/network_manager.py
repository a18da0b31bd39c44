#!/usr/bin/python3
"""NetworkManager's side of the network's state for the tests (a stand-in, see standin.py),
on a bus of the test's own that stands in for the system bus (--bus-address).

It owns org.freedesktop.NetworkManager and serves /org/freedesktop/NetworkManager with the
properties GIO's NetworkManager monitor reads: State, Connectivity and Metered. Each read
of a property is recorded as a "Get" call (with "property" and "sender"). Told to change
the state, it sends what NetworkManager sends: org.freedesktop.DBus.Properties'
PropertiesChanged, its own interface's PropertiesChanged (the one GIO's monitor acts on)
and StateChanged:

  {"op": "set", "state": u, "connectivity": u}
"""

from __future__ import annotations

from pathlib import Path

from standin import Service, StandIn, serve

PATH = "/org/freedesktop/NetworkManager"
INTERFACE = "org.freedesktop.NetworkManager"

# NetworkManager's NMState and NMConnectivityState values used here.
CONNECTED_GLOBAL, DISCONNECTED = 70, 20
CONNECTIVITY_FULL, CONNECTIVITY_NONE = 4, 1

MANAGER_XML = f"""<node><interface name="{INTERFACE}">
  <property name="State" type="u" access="read"/>
  <property name="Connectivity" type="u" access="read"/>
  <property name="Metered" type="u" access="read"/>
  <signal name="PropertiesChanged"><arg type="a{{sv}}"/></signal>
  <signal name="StateChanged"><arg type="u"/></signal>
</interface></node>"""


class NetworkManagerService(Service):
    """Serves the network's state and sends its changes."""

    names = ("org.freedesktop.NetworkManager",)

    def setup(self) -> None:
        self.values = {"State": CONNECTED_GLOBAL, "Connectivity": CONNECTIVITY_FULL,
                       "Metered": 4}  # 4: "guess no"
        interface = self.Gio.DBusNodeInfo.new_for_xml(MANAGER_XML).interfaces[0]
        self.bus.register_object(PATH, interface, None, self.on_property, None)

    def on_property(self, connection, sender, path, interface, name):
        self.record("Get", kind="call", sender=sender, property=name)
        value = self.values.get(name)
        return None if value is None else self.GLib.Variant("u", value)

    def command(self, op: str, command: dict) -> dict:
        if op != "set":
            return super().command(op, command)
        GLib = self.GLib
        changed = {"State": command["state"], "Connectivity": command["connectivity"]}
        self.values.update(changed)
        variants = {key: GLib.Variant("u", value) for key, value in changed.items()}
        self.emit(PATH, "org.freedesktop.DBus.Properties", "PropertiesChanged", "(sa{sv}as)",
                  INTERFACE, variants, [])
        self.emit(PATH, INTERFACE, "PropertiesChanged", "(a{sv})", variants)
        self.emit(PATH, INTERFACE, "StateChanged", "(u)", command["state"])
        return {}

    def record(self, event: str, **fields) -> None:
        # Signal arguments hold variants: recorded as their values.
        if "args" in fields:
            fields["args"] = [plain_values(a) for a in fields["args"]]
        super().record(event, **fields)


def plain_values(value):
    if isinstance(value, dict):
        return {k: (v.unpack() if hasattr(v, "unpack") else v) for k, v in value.items()}
    return value


class NetworkManager(StandIn):
    """The stand-in as a child process of the test, connected (fully) at the start."""

    name = "network-manager"
    script = str(Path(__file__).resolve())

    def __init__(self, bus_address: str) -> None:
        super().__init__(bus_address=bus_address)

    def go_offline(self) -> None:
        """Disconnected, no connectivity; the bus has passed the signals on on return."""
        self.ask("set", state=DISCONNECTED, connectivity=CONNECTIVITY_NONE)

    def go_online(self) -> None:
        """Connected with full connectivity; the bus has passed the signals on on return."""
        self.ask("set", state=CONNECTED_GLOBAL, connectivity=CONNECTIVITY_FULL)


if __name__ == "__main__":
    serve(NetworkManagerService)
