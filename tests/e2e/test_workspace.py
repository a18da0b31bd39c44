"""The workspace adapter: addresses handed to the default handler through GIO, the
desktop's notification settings, and logind's wake from sleep on the system bus (here a
bus of the test's own, named by DBUS_SYSTEM_BUS_ADDRESS).
"""

from __future__ import annotations

import os
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from harness import wait_until  # noqa: E402
from probe_support import DesktopProbe  # noqa: E402
from test_web_view import install_url_recorder  # noqa: E402


class PrivateBus:
    """A dbus-daemon of the test's own, standing in for the system bus."""

    def __init__(self) -> None:
        self.process = subprocess.Popen(
            ["dbus-daemon", "--config-file=/usr/share/dbus-1/session.conf", "--nofork",
             "--print-address=1"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            start_new_session=True)
        self.address = self.process.stdout.readline().strip()
        if not self.address:
            self.close()
            raise RuntimeError("the private bus did not start")

    def connect(self) -> Gio.DBusConnection:
        return Gio.DBusConnection.new_for_address_sync(
            self.address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

    def close(self) -> None:
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(10)
        self.process.stdout.close()


def emit_prepare_for_sleep(connection: Gio.DBusConnection, starting: bool,
                           path: str = "/org/freedesktop/login1",
                           interface: str = "org.freedesktop.login1.Manager") -> None:
    connection.emit_signal(None, path, interface, "PrepareForSleep", GLib.Variant("(b)", (starting,)))
    connection.flush_sync(None)


class OpenURLTest(unittest.TestCase):
    def test_addresses_go_to_the_default_handler_of_their_scheme(self):
        home = tempfile.TemporaryDirectory(prefix="ruvu-workspace-")
        self.addCleanup(home.cleanup)
        record = Path(home.name) / "opened.txt"
        install_url_recorder(Path(home.name), record)
        with DesktopProbe(home=home.name) as probe:
            probe.wait_for("launched", timeout=30)
            cases = [
                # (address, answer, recorded by the handler)
                ("https://www.example.com/northwind?x=1&y=2", True, True),
                ("mailto:support@northwind.example", True, True),
                ("http://127.0.0.1:9/a b", True, True),
                ("ruvu-no-handler:thing", False, False),
                ("no scheme at all", False, False),
                ("", False, False),
            ]
            for address, answer, recorded in cases:
                with self.subTest(address=address):
                    before = record.read_text() if record.exists() else ""
                    mark = probe.mark()
                    probe.send("open-url", url=address)
                    self.assertIs(probe.wait_for("open-url", after=mark)["result"], answer)
                    if recorded:
                        wait_until(lambda: record.exists() and
                                   record.read_text()[len(before):].strip(), 15,
                                   message="the handler was not started")
                        self.assertEqual(record.read_text()[len(before):], address + "\n",
                                         "the address reaches the handler as one argument")
                    else:
                        time.sleep(0.5)
                        self.assertEqual(record.read_text() if record.exists() else "", before)


class NotificationSettingsTest(unittest.TestCase):
    def run_with_programs(self, programs: list[str]) -> tuple[bool, dict[str, list[str]]]:
        """Asks for the notification settings with only `programs` on PATH (each recording
        its arguments); returns the answer and what each program was started with."""
        folder = tempfile.TemporaryDirectory(prefix="ruvu-path-")
        self.addCleanup(folder.cleanup)
        bin_dir = Path(folder.name)
        for name in programs:
            script = bin_dir / name
            script.write_text(f"#!/bin/sh\nprintf '%s\\n' \"$@\" > '{bin_dir}/{name}.args'\n")
            script.chmod(0o755)
        with DesktopProbe(extra_env={"PATH": str(bin_dir)}) as probe:
            probe.wait_for("launched", timeout=30)
            mark = probe.mark()
            probe.send("notification-settings")
            answer = probe.wait_for("notification-settings", after=mark)["result"]
            if answer:
                wait_until(lambda: list(bin_dir.glob("*.args")), 10, message="nothing was started")
            else:
                time.sleep(0.5)
        started = {p.name[:-len(".args")]: p.read_text().split("\n")[:-1]
                   for p in bin_dir.glob("*.args")}
        return answer, started

    def test_the_desktops_notification_panel_is_opened(self):
        cases = [
            (["gnome-control-center"], True, {"gnome-control-center": ["notifications"]}),
            (["systemsettings"], True, {"systemsettings": ["kcm_notifications"]}),
            (["kcmshell6"], True, {"kcmshell6": ["kcm_notifications"]}),
            (["kcmshell5"], True, {"kcmshell5": ["kcm_notifications"]}),
            (["kcmshell5", "gnome-control-center"], True, {"gnome-control-center": ["notifications"]}),
            ([], False, {}),
        ]
        for programs, answer, started in cases:
            with self.subTest(programs=programs):
                self.assertEqual(self.run_with_programs(programs), (answer, started))


class WakeTest(unittest.TestCase):
    def test_only_logind_waking_up_counts(self):
        bus = PrivateBus()
        self.addCleanup(bus.close)
        logind = bus.connect()
        self.addCleanup(logind.close_sync, None)
        owned = logind.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus", "RequestName",
                                 GLib.Variant("(su)", ("org.freedesktop.login1", 0)), None,
                                 Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
        self.assertEqual(owned, 1)
        stranger = bus.connect()
        self.addCleanup(stranger.close_sync, None)

        with DesktopProbe(extra_env={"DBUS_SYSTEM_BUS_ADDRESS": bus.address}) as probe:
            probe.wait_for("launched", timeout=30)

            def subscribed() -> bool:
                # The probe's match rule is on the bus once logind's signal reaches it.
                mark = probe.mark()
                emit_prepare_for_sleep(logind, False)
                try:
                    probe.wait_for("woke", after=mark, timeout=0.5)
                    return True
                except AssertionError:
                    return False

            wait_until(subscribed, 15, 0.1, message="the wake signal never arrived")
            cases = [
                # (who sends, starting sleep, path, interface, counted)
                ("logind", True, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", False),
                ("stranger", False, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", False),
                ("logind", False, "/elsewhere", "org.freedesktop.login1.Manager", False),
                ("logind", False, "/org/freedesktop/login1", "org.example.Other", False),
                ("logind", False, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", True),
            ]
            for sender, starting, path, interface, counted in cases:
                with self.subTest(sender=sender, starting=starting, path=path, interface=interface):
                    mark = probe.mark()
                    emit_prepare_for_sleep(logind if sender == "logind" else stranger, starting,
                                           path, interface)
                    if counted:
                        probe.wait_for("woke", after=mark, timeout=5)
                    time.sleep(0.5)
                    self.assertEqual(len([e for e in probe.events()[mark:] if e["event"] == "woke"]),
                                     1 if counted else 0)

    def test_without_a_system_bus_the_program_runs_on(self):
        missing = tempfile.TemporaryDirectory(prefix="ruvu-nobus-")
        self.addCleanup(missing.cleanup)
        address = f"unix:path={os.path.join(missing.name, 'no-bus')}"
        with DesktopProbe(options={"timerMs": 200}, extra_env={"DBUS_SYSTEM_BUS_ADDRESS": address}) as probe:
            probe.wait_for("launched", timeout=30)
            probe.wait_for("tick", n=5)
            self.assertEqual(probe.events("woke"), [])
            self.assertNotIn("CRITICAL", probe.stderr_text())


if __name__ == "__main__":
    unittest.main()
