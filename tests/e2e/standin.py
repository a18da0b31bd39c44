"""D-Bus stand-ins for the tests: small services on the test's bus that record what reaches
them and do what the test tells them. Each runs as a child process of the test, started,
marked and waited on like the drivers.

In its own process, a stand-in (a Service, run by serve()) prints one JSON object per line
on standard output:

  {"event": "ready"}       once it owns its bus names and its subscriptions are in place
  {"event": MEMBER, "kind": "call" | "signal" | "emitted", "sender": …, …, "time": …}
                           a method call it answered, a signal it heard, a signal it sent
                           ("time" is the system's monotonic clock, as time.monotonic()
                           reads it in the test)
  {"event": OP, …}         its answer to a command

and reads JSON commands, one per line, on standard input. It answers
{"op": "barrier", "id": …} with {"event": "barrier", "id": …} after a round trip to its bus
and then from an idle callback of low priority, so that every call and signal the bus had
sent it before is recorded by then; the other commands are its own. A command that makes
it send a signal is answered after a round trip to the bus as well: by then the bus has
passed the signal on to its listeners. SIGTERM (or the end of its input) ends it.

In the test, the stand-in is a StandIn (a process.ChildProcess), ready once "ready" came.
A stand-in that serves another bus than the session's (the system bus's login manager)
runs on a process.PrivateBus.
"""

from __future__ import annotations

import argparse
import json
import os
import signal
import sys
import time
from typing import Any

from process import PYTHON, ChildProcess


def plain(variant) -> Any:
    """A GVariant's value in JSON-friendly form."""
    value = variant.unpack()
    return list(value) if isinstance(value, bytes) else value


def dictionary(variant) -> tuple[dict, dict]:
    """An a{sv} as (plain values, D-Bus type of each value)."""
    values, types = {}, {}
    for i in range(variant.n_children()):
        entry = variant.get_child_value(i)
        key = entry.get_child_value(0).get_string()
        value = entry.get_child_value(1).get_variant()
        values[key] = plain(value)
        types[key] = value.get_type_string()
    return values, types


class Service:
    """What runs in the stand-in's process. A subclass names its bus names, registers its
    objects and subscriptions in setup(), and answers its own commands in command()."""

    names: tuple[str, ...] = ()

    def __init__(self, options: argparse.Namespace) -> None:
        from gi.repository import Gio, GLib  # Debian's python3-gi

        self.Gio, self.GLib = Gio, GLib
        self.options = options
        self.bus = None
        self.loop = GLib.MainLoop()
        self._input = b""

    @classmethod
    def add_arguments(cls, parser: argparse.ArgumentParser) -> None:
        """The stand-in's own command-line options."""

    def setup(self) -> None:
        """Registers objects and subscriptions on self.bus."""

    def command(self, op: str, command: dict) -> dict:
        """Carries out one command of the stand-in's own; returns the answer's members."""
        raise ValueError(f"unknown op {op}")

    # output

    def record(self, event: str, **fields) -> None:
        print(json.dumps({"event": event, **fields, "time": time.monotonic()}), flush=True)

    def round_trip(self) -> None:
        """A call to the bus daemon: it has handled everything this stand-in sent before."""
        self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetId", None, None, self.Gio.DBusCallFlags.NONE, 5000, None)

    def emit(self, path: str, interface: str, name: str, signature: str, *args: Any) -> None:
        self.bus.emit_signal(None, path, interface, name, self.GLib.Variant(signature, args))
        self.record(name, kind="emitted", path=path, interface=interface, args=list(args))

    # running

    def serve(self) -> None:
        Gio, GLib = self.Gio, self.GLib
        if self.options.bus_address:
            self.bus = Gio.DBusConnection.new_for_address_sync(
                self.options.bus_address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
                Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        else:
            self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.setup()
        owned: set[str] = set()

        def acquired(_connection, name):
            owned.add(name)
            if owned == set(self.names):
                self.round_trip()  # subscriptions sent without a reply are in place
                self.record("ready")

        def lost(_connection, name):
            # Queued behind an owner that is on its way out: acquired follows once it has gone.
            print(f"{name} is not ours (yet)", file=sys.stderr, flush=True)

        for name in self.names:
            Gio.bus_own_name_on_connection(self.bus, name, Gio.BusNameOwnerFlags.NONE,
                                           acquired, lost)
        if not self.names:
            self.round_trip()
            self.record("ready")
        GLib.unix_fd_add_full(GLib.PRIORITY_DEFAULT, sys.stdin.fileno(),
                              GLib.IOCondition.IN | GLib.IOCondition.HUP, self._on_input)
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, self.loop.quit)
        self.loop.run()

    def _on_input(self, fd: int, _condition) -> bool:
        data = os.read(fd, 65536)
        if not data:
            self.loop.quit()
            return False
        self._input += data
        *lines, self._input = self._input.split(b"\n")
        for line in lines:
            if line.strip():
                self._run(line)
        return True

    def _run(self, line: bytes) -> None:
        try:
            command = json.loads(line)
            op = command.pop("op")
            if op == "barrier":
                self._barrier(command.get("id"))
            else:
                answer = self.command(op, command)
                self.round_trip()
                self.record(op, **answer)
        except Exception as error:  # noqa: BLE001 (reported to the test)
            self.record("error", message=repr(error))

    def _barrier(self, barrier_id: Any) -> None:
        GLib = self.GLib

        def due() -> bool:
            self.record("barrier", id=barrier_id)
            return GLib.SOURCE_REMOVE

        def answered(connection, result):
            connection.call_finish(result)
            GLib.idle_add(due, priority=GLib.PRIORITY_LOW)

        self.bus.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "GetId", None, None, self.Gio.DBusCallFlags.NONE, 5000, None, answered)


def serve(service: type[Service]) -> None:
    """The stand-in's program: its options, then its service until SIGTERM."""
    parser = argparse.ArgumentParser(description=service.__doc__)
    parser.add_argument("--bus-address", help="a bus of the test's own (default: the session bus)")
    service.add_arguments(parser)
    service(parser.parse_args()).serve()


class StandIn(ChildProcess):
    """A stand-in as a child process of the test: `script` is the stand-in's module,
    `arguments` its options."""

    ready_event = "ready"
    start_timeout = 15.0
    script = ""

    def __init__(self, *arguments: str, bus_address: str | None = None) -> None:
        super().__init__()
        self.arguments = list(arguments) + (["--bus-address", bus_address] if bus_address else [])

    def command_line(self) -> list[str]:
        return [PYTHON, self.script, *self.arguments]
