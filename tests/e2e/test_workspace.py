"""The workspace adapter: addresses handed to the default handler through GIO, the
desktop's notification settings, and logind's wake from sleep on the system bus (here a
bus of the test's own, named by DBUS_SYSTEM_BUS_ADDRESS).
"""

from __future__ import annotations

import os
import tempfile
import time
import unittest
from pathlib import Path

from drivers import DesktopProbe
from harness import HAND_OFF_SPACING, PrivateBus, UrlRecorder, wait_until
from login_manager import LoginManager

# An address whose handler is known to start: opened after one whose handler must not, it
# is what the recorder holds next (a handler started by mistake would have started first).
SENTINEL = "https://www.example.com/sentinel"


class OpenURLTest(unittest.TestCase):
    def test_addresses_go_to_the_default_handler_of_their_scheme(self):
        recorder = UrlRecorder(self)
        recorded = recorder.text
        with DesktopProbe(home=recorder.home) as probe:
            cases = [
                # (address, answer, recorded by the handler)
                ("https://www.example.com/northwind?x=1&y=2", True, True),
                ("mailto:support@northwind.example", True, True),
                ("http://127.0.0.1:9/a b", True, True),
                ("ruvu-no-handler:thing", False, False),
                ("no scheme at all", False, False),
                ("", False, False),
            ]
            expected_record = ""
            for address, answer, started in cases:
                with self.subTest(address=address):
                    before = recorded()
                    # Hand-offs are spaced apart in time (one per half second), so each
                    # address here waits out the spacing first.
                    time.sleep(HAND_OFF_SPACING)
                    self.assertIs(probe.ask("open-url", url=address)["result"], answer)
                    if not started:
                        time.sleep(HAND_OFF_SPACING)
                        self.assertIs(probe.ask("open-url", url=SENTINEL)["result"], True)
                    wait_until(lambda: recorded()[len(before):].strip(), 15,
                               message="the handler was not started")
                    self.assertEqual(recorded()[len(before):],
                                     (address if started else SENTINEL) + "\n",
                                     "the address reaches the handler as one argument")
                    expected_record = recorded()
            # Nothing came in late either.
            probe.barrier()
            self.assertEqual(recorded(), expected_record)

            # Within the spacing of a hand-off, the next address is dropped.
            time.sleep(HAND_OFF_SPACING)
            self.assertIs(probe.ask("open-url", url=SENTINEL)["result"], True)
            self.assertIs(probe.ask("open-url", url="https://www.example.com/second")["result"],
                          False)
            wait_until(lambda: recorded() != expected_record, 15,
                       message="the handler was not started")
            probe.barrier()
            self.assertEqual(recorded(), expected_record + SENTINEL + "\n")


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
            answer = probe.ask("notification-settings")["result"]
            if answer:
                wait_until(lambda: list(bin_dir.glob("*.args")), 10, message="nothing was started")
            probe.barrier()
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
        bus = PrivateBus().start_for(self)
        logind = LoginManager(bus.address).start_for(self)
        stranger = LoginManager(bus.address, own_name=False).start_for(self)

        with DesktopProbe(extra_env={"DBUS_SYSTEM_BUS_ADDRESS": bus.address}) as probe:

            def woke_after(emit) -> int:
                """How often the probe woke for what emit() sent, once it has handled it."""
                mark = probe.mark()
                emit()
                probe.barrier(buses=["system"])
                return len(probe.events("woke", after=mark))

            # The probe's match rule is on the bus once logind's signal reaches it.
            wait_until(lambda: woke_after(lambda: logind.prepare_for_sleep(False)), 15, 0.1,
                       message="the wake signal never arrived")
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
                    sends = logind if sender == "logind" else stranger
                    self.assertEqual(
                        woke_after(lambda: sends.prepare_for_sleep(starting, path, interface)),
                        1 if counted else 0)

    def test_without_a_system_bus_the_program_runs_on(self):
        missing = tempfile.TemporaryDirectory(prefix="ruvu-nobus-")
        self.addCleanup(missing.cleanup)
        address = f"unix:path={os.path.join(missing.name, 'no-bus')}"
        with DesktopProbe(options={"timerMs": 200}, extra_env={"DBUS_SYSTEM_BUS_ADDRESS": address}) as probe:
            probe.wait_for("tick", n=5)
            probe.barrier(buses=["session", "system"])
            self.assertEqual(probe.events("woke"), [])
            self.assertNotIn("CRITICAL", probe.stderr_text())


if __name__ == "__main__":
    unittest.main()
