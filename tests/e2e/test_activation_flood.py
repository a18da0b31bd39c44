"""A flood of activations over the session bus: any client of the user's bus may call the
program's application actions (a notification's click, app.open-conversation) and
Activate as fast as it likes. Ten thousand of them, sent at once without waiting for
answers, cost the program a handful of page loads: it keeps answering on the bus, the
check after the flood comes on time, its memory stays put, and the last conversation
asked for is the one shown."""

from __future__ import annotations

import time
import unittest

import harness

FLOOD = 10_000
MiB = 1024 * 1024


def resident_bytes(pid: int) -> int:
    """The process's resident memory (VmRSS), in bytes."""
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    raise AssertionError(f"no VmRSS for process {pid}")


def conversation(number: int) -> str:
    return f"/app/conversations/{number}"


class ActivationFlood(unittest.TestCase):
    def started(self, process):
        process.start()
        self.addCleanup(process.close)
        return process

    def send_flood(self, origin: str) -> None:
        """FLOOD calls, each sent without waiting for its answer: open-conversation with
        numbered paths, every tenth an Activate, the last one a conversation."""
        from gi.repository import Gio, GLib

        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        for number in range(FLOOD):
            platform = {"desktop-startup-id": GLib.Variant("s", f"flood_TIME{number}")}
            if number % 10 == 5:
                message = Gio.DBusMessage.new_method_call(
                    harness.APP_ID, harness.APP_PATH, "org.freedesktop.Application", "Activate")
                message.set_body(GLib.Variant("(a{sv})", (platform,)))
            else:
                message = Gio.DBusMessage.new_method_call(
                    harness.APP_ID, harness.APP_PATH, "org.freedesktop.Application",
                    "ActivateAction")
                message.set_body(GLib.Variant("(sava{sv})", (
                    "open-conversation",
                    [GLib.Variant("(ss)", (conversation(number), origin))], platform)))
            message.set_flags(Gio.DBusMessageFlags.NO_REPLY_EXPECTED)
            bus.send_message(message, Gio.DBusSendMessageFlags.NONE)
        bus.flush_sync(None)

    def test_a_flood_of_activations_costs_a_few_loads_and_opens_the_last(self):
        desk = self.started(harness.DeskServer(auto_sign_in=True))
        program = self.started(harness.RuvuProcess(service_url=desk.base_url,
                                                   notifications_enabled=True))
        harness.wait_until(lambda: program.ensure_running()
                           and desk.feed_requests(signed_in=True), 60,
                           message="no signed-in check")
        program.barrier()
        before = max(r["n"] for r in desk.requests())
        memory_before = resident_bytes(program.pid)

        self.send_flood(desk.base_url)
        sent = time.monotonic()
        # The program answers on the bus within seconds of the flood, not after it has
        # worked through it.
        program.barrier(timeout=60)
        self.assertLess(time.monotonic() - sent, 10, "the program stalled on the flood")
        checks = len(desk.feed_requests(signed_in=True))
        # The next check comes on time (one every ten seconds).
        harness.wait_until(lambda: program.ensure_running()
                           and len(desk.feed_requests(signed_in=True)) > checks, 25,
                           message="no check after the flood")

        last = conversation(FLOOD - 1)
        harness.wait_until(lambda: any(r["path"] == last for r in desk.requests()), 30,
                           message=f"{last} was never loaded")
        program.barrier()
        loads = [r["path"] for r in desk.requests()
                 if r["n"] > before and r["path"].startswith("/app/conversations/")]
        self.assertEqual(loads[-1], last, "the last conversation asked for is the one shown")
        self.assertLess(len(loads), 60, f"{len(loads)} conversation pages loaded for one flood")
        grown = resident_bytes(program.pid) - memory_before
        # Under AddressSanitizer freed memory is held back in its quarantine (256 MiB) to
        # catch late uses, so what the flood left behind cannot be told from it there.
        if not harness.SANITIZED:
            self.assertLess(grown, 40 * MiB, f"the program grew by {grown // MiB} MiB")
        self.assertTrue(program.running())


if __name__ == "__main__":
    unittest.main()
