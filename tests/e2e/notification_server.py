#!/usr/bin/python3
"""A recording desktop notification server for the tests.

Run as a program on the test's private session bus, it owns org.freedesktop.Notifications
and answers GetCapabilities, GetServerInformation, Notify (increasing ids, replaces_id
honoured while that notification is open) and CloseNotification. Every call is written,
with all its arguments, as one JSON object per line to the record file; so is every
signal it emits. It prints "ready" on standard output once it owns its names.

A control interface on another name (CONTROL_NAME) makes it emit the server's signals:

  EmitActionInvoked(u id, s action_key, s activation_token)
      ActivationToken(id, token) first when the token is not empty, then
      ActionInvoked(id, action_key)
  EmitClosed(u id, u reason)       NotificationClosed(id, reason)

Options: --no-sound leaves "sound" out of the capabilities; --markup adds "body-markup"; --refuse MESSAGE answers every
Notify with a D-Bus error carrying MESSAGE; --renumber gives a replacement a new id (as
some servers do) instead of the id it replaces.

Imported, it offers ServerProcess (the server as a child process, started and stopped by
its pid) and RecorderProcess, the base it shares with the launcher-entry listener.
"""

from __future__ import annotations

import argparse
import json
import os
import select
import signal
import subprocess
import sys
import time
from pathlib import Path
from typing import Any, Callable

BUS_NAME = "org.freedesktop.Notifications"
OBJECT_PATH = "/org/freedesktop/Notifications"
INTERFACE = "org.freedesktop.Notifications"
CONTROL_NAME = "com.keldanruvu.RuvuTests.NotificationServer"
CONTROL_PATH = "/com/keldanruvu/RuvuTests/NotificationServer"
CONTROL_INTERFACE = "com.keldanruvu.RuvuTests.NotificationServer"
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable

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
  </interface>
</node>
"""

CONTROL_XML = f"""
<node>
  <interface name="{CONTROL_INTERFACE}">
    <method name="EmitActionInvoked">
      <arg type="u" name="id" direction="in"/>
      <arg type="s" name="action_key" direction="in"/>
      <arg type="s" name="activation_token" direction="in"/>
    </method>
    <method name="EmitClosed">
      <arg type="u" name="id" direction="in"/>
      <arg type="u" name="reason" direction="in"/>
    </method>
  </interface>
</node>
"""


def _plain(variant: Any) -> Any:
    """A GVariant's value in JSON-friendly form."""
    value = variant.unpack()
    if isinstance(value, bytes):
        return list(value)
    return value


class NotificationServer:
    """The server itself; run() serves until the process is ended."""

    def __init__(self, record_path: str, sound: bool = True, refuse: str | None = None,
                 renumber: bool = False, markup: bool = False):
        from gi.repository import Gio, GLib  # Debian's python3-gi
        self.Gio, self.GLib = Gio, GLib
        self.record_file = open(record_path, "a", encoding="utf-8")
        self.capabilities = (["actions", "body", "persistence"] + (["sound"] if sound else [])
                             + (["body-markup"] if markup else []))
        self.refuse = refuse
        self.renumber = renumber
        self.next_id = 1
        self.open_ids: set[int] = set()
        self.owned: set[str] = set()
        self.connection = None

    def record(self, entry: dict) -> None:
        entry["time"] = time.monotonic()
        self.record_file.write(json.dumps(entry) + "\n")
        self.record_file.flush()

    def emit(self, name: str, signature: str, *args: Any) -> None:
        self.connection.emit_signal(None, OBJECT_PATH, INTERFACE, name,
                                    self.GLib.Variant(signature, args))
        self.record({"signal": name, "args": list(args)})

    def on_server_call(self, connection, sender, path, interface, method, params, invocation):
        Variant = self.GLib.Variant
        if method == "GetCapabilities":
            self.record({"call": method, "sender": sender})
            invocation.return_value(Variant("(as)", (self.capabilities,)))
        elif method == "GetServerInformation":
            self.record({"call": method, "sender": sender})
            invocation.return_value(
                Variant("(ssss)", ("Ruvu test server", "KELDAN Ruvu tests", "1.0", "1.3")))
        elif method == "Notify":
            (app_name, replaces_id, app_icon, summary, body, actions, hints,
             expire_timeout) = params.unpack()
            raw_hints = params.get_child_value(6)
            hint_types = {}
            plain_hints = {}
            for i in range(raw_hints.n_children()):
                entry = raw_hints.get_child_value(i)
                key = entry.get_child_value(0).get_string()
                value = entry.get_child_value(1).get_variant()
                hint_types[key] = value.get_type_string()
                plain_hints[key] = _plain(value)
            entry = {"call": method, "sender": sender, "app_name": app_name,
                     "replaces_id": replaces_id, "app_icon": app_icon, "summary": summary,
                     "body": body, "actions": list(actions), "hints": plain_hints,
                     "hint_types": hint_types, "expire_timeout": expire_timeout}
            if self.refuse is not None:
                entry["refused"] = self.refuse
                self.record(entry)
                invocation.return_dbus_error("org.freedesktop.Notifications.Error.Refused",
                                             self.refuse)
                return
            if replaces_id in self.open_ids and not self.renumber:
                notification_id = replaces_id
            else:
                if replaces_id in self.open_ids:
                    self.open_ids.discard(replaces_id)
                notification_id = self.next_id
                self.next_id += 1
            self.open_ids.add(notification_id)
            entry["id"] = notification_id
            self.record(entry)
            invocation.return_value(Variant("(u)", (notification_id,)))
        elif method == "CloseNotification":
            (notification_id,) = params.unpack()
            self.record({"call": method, "sender": sender, "id": notification_id})
            invocation.return_value(None)
            if notification_id in self.open_ids:
                self.open_ids.discard(notification_id)
                self.emit("NotificationClosed", "(uu)", notification_id, 3)

    def on_control_call(self, connection, sender, path, interface, method, params, invocation):
        if method == "EmitActionInvoked":
            notification_id, action_key, token = params.unpack()
            if token:
                self.emit("ActivationToken", "(us)", notification_id, token)
            self.emit("ActionInvoked", "(us)", notification_id, action_key)
        elif method == "EmitClosed":
            notification_id, reason = params.unpack()
            self.open_ids.discard(notification_id)
            self.emit("NotificationClosed", "(uu)", notification_id, reason)
        invocation.return_value(None)

    def run(self) -> None:
        Gio, GLib = self.Gio, self.GLib
        self.connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        server_info = Gio.DBusNodeInfo.new_for_xml(SERVER_XML).interfaces[0]
        control_info = Gio.DBusNodeInfo.new_for_xml(CONTROL_XML).interfaces[0]
        self.connection.register_object(OBJECT_PATH, server_info, self.on_server_call)
        self.connection.register_object(CONTROL_PATH, control_info, self.on_control_call)
        loop = GLib.MainLoop()

        def acquired(_connection, name):
            self.owned.add(name)
            if self.owned == {BUS_NAME, CONTROL_NAME}:
                print("ready", flush=True)

        def lost(_connection, name):
            print(f"could not own {name}", file=sys.stderr, flush=True)
            loop.quit()

        for name in (BUS_NAME, CONTROL_NAME):
            Gio.bus_own_name_on_connection(self.connection, name, Gio.BusNameOwnerFlags.NONE,
                                           acquired, lost)
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
        loop.run()


# ---- child processes for the tests ----------------------------------------------------

class RecorderProcess:
    """A recording helper run as a child process: started with its pid recorded, ready
    once it prints "ready", stopped by that pid. Its records are JSON lines in a file."""

    def __init__(self, argv: list[str], record_path: Path, env: dict | None = None):
        self.record_path = Path(record_path)
        self.record_path.touch()
        self.process = subprocess.Popen(argv, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                        text=True, env=env, start_new_session=True)
        self._await_ready(timeout=15.0)

    def _await_ready(self, timeout: float) -> None:
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.process.stdout], [], [], 0.2)
            if ready:
                line = self.process.stdout.readline()
                if line.strip() == "ready":
                    return
                if line == "":
                    break
            if self.process.poll() is not None:
                break
        self.stop()
        raise AssertionError(f"{self.process.args[1]} did not become ready")

    def records(self) -> list[dict]:
        text = self.record_path.read_text(encoding="utf-8")
        return [json.loads(line) for line in text.splitlines() if line.strip()]

    def wait_for(self, predicate: Callable[[dict], bool], count: int = 1,
                 timeout: float = 10.0) -> list[dict]:
        """Waits until `count` records satisfy predicate and returns them."""
        deadline = time.monotonic() + timeout
        while True:
            found = [r for r in self.records() if predicate(r)]
            if len(found) >= count:
                return found
            if time.monotonic() >= deadline:
                raise AssertionError(
                    f"{len(found)} of {count} matching records after {timeout:g} s: "
                    f"{self.records()!r}")
            time.sleep(0.05)

    def stop(self) -> None:
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait(5)
        if self.process.stdout:
            self.process.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc) -> None:
        self.stop()


class ServerProcess(RecorderProcess):
    """The notification server as a child process, with its control interface."""

    def __init__(self, record_path: Path, sound: bool = True, refuse: str | None = None,
                 renumber: bool = False, markup: bool = False):
        argv = [PYTHON, str(Path(__file__).resolve()), "--record", str(record_path)]
        if markup:
            argv.append("--markup")
        if not sound:
            argv.append("--no-sound")
        if refuse is not None:
            argv += ["--refuse", refuse]
        if renumber:
            argv.append("--renumber")
        super().__init__(argv, record_path)

    def notifications(self) -> list[dict]:
        return [r for r in self.records() if r.get("call") == "Notify"]

    def _control(self, method: str, signature: str, *args: Any) -> None:
        from gi.repository import Gio, GLib
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        bus.call_sync(CONTROL_NAME, CONTROL_PATH, CONTROL_INTERFACE, method,
                      GLib.Variant(signature, args), None, Gio.DBusCallFlags.NONE, 5000, None)

    def click(self, notification_id: int, action: str = "default", token: str = "") -> None:
        self._control("EmitActionInvoked", "(uss)", notification_id, action, token)

    def close(self, notification_id: int, reason: int = 2) -> None:
        self._control("EmitClosed", "(uu)", notification_id, reason)


def main() -> None:
    parser = argparse.ArgumentParser(description="A recording desktop notification server.")
    parser.add_argument("--record", required=True, help="JSON-lines file of calls and signals")
    parser.add_argument("--no-sound", action="store_true", help='leave out "sound"')
    parser.add_argument("--refuse", metavar="MESSAGE", help="answer Notify with this error")
    parser.add_argument("--renumber", action="store_true", help="new ids for replacements")
    parser.add_argument("--markup", action="store_true", help='list "body-markup"')
    options = parser.parse_args()
    NotificationServer(options.record, sound=not options.no_sound, refuse=options.refuse,
                       renumber=options.renumber, markup=options.markup).run()


if __name__ == "__main__":
    main()
