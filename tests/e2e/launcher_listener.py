#!/usr/bin/python3
"""Records launcher-entry signals for the tests.

Run as a program on the test's private session bus, it listens to every
com.canonical.Unity.LauncherEntry "Update" signal (from any sender, to anyone) and writes
each as one JSON object per line to the record file: the sender, the object path, the
application URI, the properties (plain values) and each property's D-Bus type. It prints
"ready" once the bus is sure to route those signals to it.

Imported, it offers ListenerProcess, the listener as a child process stopped by its pid.
"""

from __future__ import annotations

import argparse
import json
import signal
import time
from pathlib import Path

from notification_server import PYTHON, RecorderProcess

INTERFACE = "com.canonical.Unity.LauncherEntry"


def listen(record_path: str) -> None:
    from gi.repository import Gio, GLib  # Debian's python3-gi
    record_file = open(record_path, "a", encoding="utf-8")
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def on_update(_bus, sender, path, _interface, _signal, params):
        app_uri = params.get_child_value(0).get_string()
        raw = params.get_child_value(1)
        properties, types = {}, {}
        for i in range(raw.n_children()):
            entry = raw.get_child_value(i)
            key = entry.get_child_value(0).get_string()
            value = entry.get_child_value(1).get_variant()
            properties[key] = value.unpack()
            types[key] = value.get_type_string()
        record_file.write(json.dumps({"sender": sender, "path": path, "app_uri": app_uri,
                                      "properties": properties, "types": types,
                                      "time": time.monotonic()}) + "\n")
        record_file.flush()

    bus.signal_subscribe(None, INTERFACE, "Update", None, None, Gio.DBusSignalFlags.NONE,
                         on_update)
    # The match rule goes out without a reply; a round trip after it means the bus has it.
    bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                  "GetId", None, None, Gio.DBusCallFlags.NONE, 5000, None)
    print("ready", flush=True)
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()


class ListenerProcess(RecorderProcess):
    """The listener as a child process."""

    def __init__(self, record_path: Path):
        super().__init__([PYTHON, str(Path(__file__).resolve()), "--record", str(record_path)],
                         record_path)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description="Records launcher-entry Update signals.")
    parser.add_argument("--record", required=True, help="JSON-lines file of the signals")
    listen(parser.parse_args().record)
