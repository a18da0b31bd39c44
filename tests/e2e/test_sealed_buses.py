"""The tests' buses are sealed from the machine: a service file in any folder a stock
session bus reads (the user's data folder, each folder of XDG_DATA_DIRS, /usr/share) is
not started on the session bus of run-in-session, nor on a bus of a test's own
(standin.PrivateBus); asking for its name, by StartServiceByName or by a method call that
would start it, fails with ServiceUnknown and its program never runs.

The service's program writes a marker file and exits, so a start that happened shows even
though the call fails either way. The same files are started by a bus on the stock session
configuration, which shows that they would be found and run if the seal were broken.
"""

from __future__ import annotations

import os
import tempfile
import unittest
import uuid
from pathlib import Path

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from harness import SEALED_BUS_CONFIG, PrivateBus  # noqa: E402

STOCK_SESSION_CONFIG = Path("/usr/share/dbus-1/session.conf")
SERVICE_UNKNOWN = "org.freedesktop.DBus.Error.ServiceUnknown"
CALL_TIMEOUT_MS = 15000
# The names a sealed bus can start: its own and the accessibility bus's launcher
# (sealed-bus/services/).
SEALED_ACTIVATABLE = {"org.freedesktop.DBus", "org.a11y.Bus"}


def connect(address: str) -> Gio.DBusConnection:
    return Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
        Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)


def call_bus(bus: Gio.DBusConnection, method: str, args: GLib.Variant | None):
    return bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         method, args, None, Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS,
                         None).unpack()


def start_by_name(bus: Gio.DBusConnection, name: str) -> None:
    call_bus(bus, "StartServiceByName", GLib.Variant("(su)", (name, 0)))


def call_the_name(bus: Gio.DBusConnection, name: str) -> None:
    """A method call to the name, which a bus starts the name's service for (auto-start)."""
    bus.call_sync(name, "/", "org.freedesktop.DBus.Peer", "Ping", None, None,
                  Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None)


ASKS = (("StartServiceByName", start_by_name), ("a method call", call_the_name))


def remote_error(ask, bus: Gio.DBusConnection, name: str) -> str:
    """The D-Bus error name that asking for `name` ends with (every ask here fails: the
    service's program exits without taking the name)."""
    try:
        ask(bus, name)
    except GLib.Error as error:
        if Gio.DBusError.is_remote_error(error):
            return Gio.DBusError.get_remote_error(error)
        raise
    raise AssertionError(f"asking for {name} succeeded")


def environment_of(pid: int) -> dict[str, str]:
    raw = Path(f"/proc/{pid}/environ").read_bytes()
    pairs = (entry.split(b"=", 1) for entry in raw.split(b"\0") if b"=" in entry)
    return {key.decode(errors="replace"): value.decode(errors="replace") for key, value in pairs}


def standard_service_folders(environment: dict[str, str], writable_only: bool) -> list[Path]:
    """The folders of services a stock session bus with this environment reads: the user's
    ($XDG_DATA_HOME or ~/.local/share) and each of $XDG_DATA_DIRS (or /usr/local/share and
    /usr/share), each with dbus-1/services below it. With writable_only, the folders of
    XDG_DATA_DIRS this test cannot write into (as a user other than root) are left out."""
    data_home = environment.get("XDG_DATA_HOME") or str(
        Path(environment.get("HOME", "/nonexistent")) / ".local" / "share")
    data_dirs = environment.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share"
    folders = [Path(data_home) / "dbus-1" / "services"]
    for entry in data_dirs.split(":"):
        if not entry:
            continue
        folder = Path(entry) / "dbus-1" / "services"
        if folder not in folders and (not writable_only or writable(folder)):
            folders.append(folder)
    return folders


def writable(folder: Path) -> bool:
    """Whether this test can write into folder, creating it if need be."""
    existing = folder
    while not existing.exists():
        existing = existing.parent
    return os.access(existing, os.W_OK | os.X_OK)


class ProbeService:
    """A service file of a name of its own in one folder, for the rest of a test: its
    program writes the marker file and exits with status 3. The file, and each folder made
    for it, is removed by the test's clean-up, also when the test fails."""

    def __init__(self, test: unittest.TestCase, folder: Path, markers: Path) -> None:
        self.name = f"com.keldanruvu.SealedBusProbe.P{uuid.uuid4().hex}"
        self.marker = markers / f"{self.name}.started"
        made = []
        missing = folder
        while not missing.exists():
            made.append(missing)
            missing = missing.parent
        folder.mkdir(parents=True, exist_ok=True)
        for created in reversed(made):  # clean-ups run last first: the deepest goes first
            test.addCleanup(_remove_empty_folder, created)
        self.path = folder / f"{self.name}.service"
        self.path.write_text(
            "[D-BUS Service]\n"
            f"Name={self.name}\n"
            f"Exec=/bin/sh -c \"echo started >> '{self.marker}'; exit 3\"\n")
        test.addCleanup(self.path.unlink, missing_ok=True)

    def started(self) -> bool:
        return self.marker.exists()


def _remove_empty_folder(folder: Path) -> None:
    try:
        folder.rmdir()
    except OSError:
        pass  # something else was put there meanwhile: it stays


class SealedBusTest(unittest.TestCase):
    def setUp(self) -> None:
        markers = tempfile.TemporaryDirectory(prefix="ruvu-sealed-")
        self.addCleanup(markers.cleanup)
        self.markers = Path(markers.name)

    def probes_in(self, folders: list[Path]) -> list[ProbeService]:
        return [ProbeService(self, folder, self.markers) for folder in folders]

    def assert_not_started(self, bus: Gio.DBusConnection, probes: list[ProbeService]) -> None:
        for probe in probes:
            for how, ask in ASKS:
                with self.subTest(folder=str(probe.path.parent), ask=how):
                    self.assertEqual(remote_error(ask, bus, probe.name), SERVICE_UNKNOWN)
                    self.assertFalse(probe.started(), f"{probe.path} was started")

    def private_bus_with_probes(self, config: Path) -> tuple[PrivateBus, list[ProbeService]]:
        """A private bus on `config` whose stock service folders (its own XDG_DATA_HOME, an
        XDG_DATA_DIRS folder of the test's own, and /usr/share when this test may write
        there) each hold a probe service, put there before the bus starts."""
        data_dir = self.markers / "data-dir"
        bus = PrivateBus(config, extra_env={
            "XDG_DATA_DIRS": f"{data_dir}:/usr/local/share:/usr/share"})
        environment = bus.environment()
        probes = self.probes_in(standard_service_folders(environment, writable_only=True))
        self.assertIn(data_dir / "dbus-1" / "services", [p.path.parent for p in probes])
        bus.start_for(self)
        return bus, probes

    def test_the_session_bus_starts_nothing_installed_on_the_machine(self):
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        daemon = call_bus(bus, "GetConnectionUnixProcessID",
                          GLib.Variant("(s)", ("org.freedesktop.DBus",)))[0]
        folders = standard_service_folders(environment_of(daemon), writable_only=True)
        probes = self.probes_in(folders)
        self.assert_not_started(bus, probes)
        # Nor is anything installed by the machine's packages, a notification server first.
        self.assertEqual(set(call_bus(bus, "ListActivatableNames", None)[0]), SEALED_ACTIVATABLE)
        self.assertEqual(remote_error(start_by_name, bus, "org.freedesktop.Notifications"),
                         SERVICE_UNKNOWN)

    def test_a_private_bus_of_a_test_starts_nothing_installed_on_the_machine(self):
        bus, probes = self.private_bus_with_probes(SEALED_BUS_CONFIG)
        connection = connect(bus.address)
        self.assert_not_started(connection, probes)
        self.assertEqual(set(call_bus(connection, "ListActivatableNames", None)[0]),
                         SEALED_ACTIVATABLE)

    def test_a_bus_on_the_stock_configuration_starts_the_same_services(self):
        if not STOCK_SESSION_CONFIG.exists():
            self.skipTest(f"no {STOCK_SESSION_CONFIG}")
        bus, probes = self.private_bus_with_probes(STOCK_SESSION_CONFIG)
        connection = connect(bus.address)
        for probe in probes:
            with self.subTest(folder=str(probe.path.parent)):
                self.assertNotEqual(remote_error(start_by_name, connection, probe.name),
                                    SERVICE_UNKNOWN)
                self.assertTrue(probe.started(), f"{probe.path} was not started")


if __name__ == "__main__":
    unittest.main()
