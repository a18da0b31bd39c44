#!/usr/bin/python3
"""Records launcher-entry signals for the tests (a stand-in, see standin.py).

It listens to every com.canonical.Unity.LauncherEntry "Update" signal (from any sender,
to anyone) and records each as an "Update" event: the sender, the object path, the
application URI ("app_uri"), the properties (plain values) and each property's D-Bus type
("types"). It is ready once the bus is sure to route those signals to it.
"""

from __future__ import annotations

from pathlib import Path

from standin import Service, StandIn, dictionary, serve

INTERFACE = "com.canonical.Unity.LauncherEntry"


class LauncherService(Service):
    """Records launcher-entry Update signals."""

    def setup(self) -> None:
        self.bus.signal_subscribe(None, INTERFACE, "Update", None, None,
                                  self.Gio.DBusSignalFlags.NONE, self.on_update)

    def on_update(self, _bus, sender, path, _interface, _signal, params) -> None:
        properties, types = dictionary(params.get_child_value(1))
        self.record("Update", kind="signal", sender=sender, path=path,
                    app_uri=params.get_child_value(0).get_string(), properties=properties,
                    types=types)


class LauncherListener(StandIn):
    """The listener as a child process of the test."""

    name = "launcher-listener"
    script = str(Path(__file__).resolve())


if __name__ == "__main__":
    serve(LauncherService)
