"""The application adapter: one instance per session, activation reports, the hold that
keeps the program running with its window hidden, termination, the main-loop timer and
hand-off, and modal dialogs.

Most cases run the desktop probe (the platform with a recording stand-in for the
controller); the last ones run the program itself.
"""

from __future__ import annotations

import os
import signal
import subprocess
import time
import unittest

from harness import (APP_TITLE, DeskServer, RuvuProcess, find_by_role_and_name, find_frame,
                     press, wait_until, walk, window_ids)
from probe_support import DesktopProbe, OtherClient, close_window, focus_window, x_property

PROBE_TITLE = "Ruvu Probe"


def application_node(pid: int, timeout: float = 15.0):
    """The accessible application of process pid."""
    import pyatspi

    def search():
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:  # noqa: BLE001 (an application that went away)
                continue
        return None

    return wait_until(search, timeout, 0.2, f"no accessible application of pid {pid}")


def find_button(pid: int, title: str, timeout: float = 10.0):
    return wait_until(lambda: find_by_role_and_name(application_node(pid), "push button", title),
                      timeout, 0.2, f"no button {title!r}")


def probe_windows(pid: int) -> list[str]:
    """The visible X windows of process pid (the probe window and its dialogs)."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                            capture_output=True, text=True, timeout=10)
    return result.stdout.split()


class ProbeLifecycleTest(unittest.TestCase):
    def start_probe(self, **options) -> DesktopProbe:
        probe = DesktopProbe(options).start()
        self.addCleanup(probe.close)
        probe.wait_for("launched", timeout=30)
        return probe

    def test_launch_reports_active_once_and_again_only_after_another_client_had_focus(self):
        probe = self.start_probe()
        # Without a window manager nothing gives the window the focus: the activation at
        # the end of launching reports by itself, once.
        probe.wait_for("active", timeout=10)
        window = wait_until(lambda: window_ids(PROBE_TITLE), 10)[0]
        focus_window(window)
        time.sleep(0.8)
        self.assertEqual(len(probe.events("active")), 1, probe.events())

        with OtherClient() as other:
            other.take_focus()
            time.sleep(0.8)  # longer than the focus settling time of the adapter
            mark = probe.mark()
            focus_window(window)
            probe.wait_for("active", after=mark)
            time.sleep(0.5)
            self.assertEqual(len(probe.events("active")), 2, probe.events())

    def test_a_dialog_of_its_own_taking_the_focus_is_no_change_of_application(self):
        probe = self.start_probe()
        probe.wait_for("active")
        window = wait_until(lambda: window_ids(PROBE_TITLE), 10)[0]
        focus_window(window)
        time.sleep(0.5)
        mark = probe.mark()
        probe.send("alert", message="Question", buttons=["Yes", "No"])
        probe.wait_for("alert-shown", after=mark)
        dialogs = wait_until(lambda: [w for w in probe_windows(probe.pid) if w != window], 10)
        focus_window(dialogs[0])
        time.sleep(0.6)
        press(find_button(probe.pid, "Yes"))
        probe.wait_for("alert-answer", after=mark, button=1000)
        focus_window(window)
        time.sleep(0.6)
        self.assertEqual(probe.events("active")[1:], [], "focus stayed within the program")

    def test_closing_hides_the_window_and_a_second_launch_brings_it_back(self):
        probe = self.start_probe(timerMs=200)
        window = wait_until(lambda: window_ids(PROBE_TITLE), 10)[0]

        mark = probe.mark()
        close_window(window)
        probe.wait_for("close", after=mark)
        wait_until(lambda: window_ids(PROBE_TITLE) == [], 5, message="the window still shows")
        ticks_before = len(probe.events("tick"))
        time.sleep(1.0)
        self.assertIsNone(probe.process.poll(), "the program keeps running with no window")
        self.assertGreater(len(probe.events("tick")), ticks_before + 2, "the timer keeps ticking")

        second = probe.launch_again()
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertEqual(second.stdout, "", "the second launch does not start a program of its own")
        reopen = probe.wait_for("reopen", after=mark)
        self.assertFalse(reopen["visible"])
        wait_until(lambda: window_ids(PROBE_TITLE) == [window], 5, message="the window is not back")

        mark = probe.mark()
        self.assertEqual(probe.launch_again().returncode, 0)
        self.assertTrue(probe.wait_for("reopen", after=mark)["visible"])

    def test_a_pending_activation_token_goes_with_the_next_presentation_only(self):
        probe = self.start_probe()
        window = wait_until(lambda: window_ids(PROBE_TITLE), 10)[0]
        probe.send("hide")
        wait_until(lambda: window_ids(PROBE_TITLE) == [], 5)
        probe.send("show", token="ruvu-click-1_TIME4242")
        wait_until(lambda: window_ids(PROBE_TITLE) == [window], 5)
        wait_until(lambda: "ruvu-click-1_TIME4242" in x_property(window, "_NET_STARTUP_ID"), 5,
                   message="the window was presented without the token")
        probe.send("hide")
        probe.send("show")
        wait_until(lambda: window_ids(PROBE_TITLE) == [window], 5)
        time.sleep(0.3)
        self.assertNotIn("ruvu-click-1_TIME4242", x_property(window, "_NET_STARTUP_ID"),
                         "the token was used a second time")
        probe.send("show", token="ruvu-click-2_TIME4343")
        wait_until(lambda: "ruvu-click-2_TIME4343" in x_property(window, "_NET_STARTUP_ID"), 5)

    def test_the_timer_keeps_its_interval_and_fires_while_a_modal_dialog_runs(self):
        probe = self.start_probe(timerMs=250)
        probe.wait_for("tick", n=4)
        mark = probe.mark()
        probe.send("alert", message="Timers", informative="keep going")
        shown = probe.wait_for("alert-shown", after=mark)
        time.sleep(1.6)
        press(find_button(probe.pid, "OK"))
        answer = probe.wait_for("alert-answer", after=mark)
        self.assertEqual(answer["button"], 1000)
        during = [e for e in probe.events("tick") if shown["t"] < e["t"] < answer["t"]]
        self.assertGreaterEqual(len(during), 5, "ticks stopped while the dialog ran")
        times = [e["t"] for e in probe.events("tick")]
        gaps = [b - a for a, b in zip(times, times[1:])]
        self.assertLess(max(gaps), 0.5, f"ticks were held back or rounded: {gaps}")
        self.assertGreater(min(gaps), 0.15, f"ticks came early: {gaps}")

    def test_dialog_answers_and_its_field(self):
        probe = self.start_probe()
        window = wait_until(lambda: window_ids(PROBE_TITLE), 10)[0]
        cases = [
            # (buttons, what the test does, expected button)
            (["Connect", "Cancel"], ("press", "Connect"), 1000),
            (["Connect", "Cancel"], ("press", "Cancel"), 1001),
            (["One", "Two", "Three"], ("press", "Three"), 1002),
            (["Connect", "Cancel"], ("key", "Escape"), 0),
            (["Connect", "Cancel"], ("close", None), 0),
        ]
        for buttons, (action, argument), expected in cases:
            with self.subTest(buttons=buttons, action=action, argument=argument):
                mark = probe.mark()
                probe.send("alert", message="Connect to your desk", informative="Address",
                           buttons=buttons, field={"text": " https://a.example ", "width": 370,
                                                   "height": 28})
                probe.wait_for("alert-shown", after=mark)
                find_button(probe.pid, buttons[0])  # the dialog is on screen
                dialog = wait_until(lambda: [w for w in probe_windows(probe.pid) if w != window], 10)[0]
                if action == "press":
                    press(find_button(probe.pid, argument))
                elif action == "key":
                    focus_window(dialog)
                    subprocess.run(["xdotool", "key", argument], check=True, timeout=10)
                else:
                    close_window(dialog)
                answer = probe.wait_for("alert-answer", after=mark)
                self.assertEqual(answer["button"], expected)
                self.assertEqual(answer["field"], " https://a.example ", "the field text comes back as typed")

    def test_the_field_returns_what_the_user_typed(self):
        probe = self.start_probe()
        mark = probe.mark()
        probe.send("alert", message="Connect to your desk", buttons=["Connect", "Cancel"],
                   field={"text": "https://old.example", "width": 370, "height": 28})
        probe.wait_for("alert-shown", after=mark)
        app = application_node(probe.pid)
        entry = wait_until(lambda: next((n for n in walk(app) if n.getRoleName() == "text"), None), 10)
        entry.queryEditableText().setTextContents("  http://localhost:8080\n")
        press(find_button(probe.pid, "Connect"))
        answer = probe.wait_for("alert-answer", after=mark)
        self.assertEqual((answer["button"], answer["field"]), (1000, "  http://localhost:8080\n"))

    def test_work_posted_from_another_thread_runs_on_the_main_thread(self):
        probe = self.start_probe()
        for _ in range(3):
            probe.send("post-from-thread")
        wait_until(lambda: len(probe.events("posted")) == 3, 10)
        self.assertTrue(all(e["mainThread"] for e in probe.events("posted")))

    def test_sigterm_tells_the_delegate_and_ends_with_status_zero(self):
        probe = self.start_probe()
        probe.process.send_signal(signal.SIGTERM)
        self.assertEqual(probe.wait_exit(15), 0)
        self.assertEqual(len(probe.events("terminate")), 1)

    def test_quit_while_a_dialog_runs_answers_it_and_ends_the_program(self):
        probe = self.start_probe()
        mark = probe.mark()
        probe.send("alert", message="Still open")
        probe.wait_for("alert-shown", after=mark)
        find_button(probe.pid, "OK")
        probe.send("quit")
        self.assertEqual(probe.wait_exit(15), 0)
        answer = probe.wait_for("alert-answer", after=mark)
        self.assertEqual(answer["button"], 0)
        self.assertEqual([e["event"] for e in probe.events() if e["event"] in ("terminate", "alert-answer")],
                         ["terminate", "alert-answer"])

    def test_ending_the_activity_leaves_the_startup_hold(self):
        probe = self.start_probe()
        window = wait_until(lambda: window_ids(PROBE_TITLE), 10)[0]
        probe.send("end-activity")
        probe.wait_for("activity-ended")
        close_window(window)
        probe.wait_for("close")
        time.sleep(1.0)
        self.assertIsNone(probe.process.poll(), "the application's own hold keeps it running")


class ProgramLifecycleTest(unittest.TestCase):
    def test_a_second_launch_shows_the_hidden_window(self):
        with DeskServer(auto_sign_in=True) as desk, RuvuProcess(service_url=desk.base_url) as app:
            find_frame(process=app, timeout=30)
            window = wait_until(lambda: window_ids(APP_TITLE), 10)[0]
            close_window(window)
            wait_until(lambda: window_ids(APP_TITLE) == [], 10, message="closing did not hide the window")
            time.sleep(1.0)
            app.ensure_running()

            second = subprocess.run([app.binary], env=app.environment(), cwd=str(app.home),
                                    stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
            self.assertEqual(second.returncode, 0, second.stderr)
            wait_until(lambda: window_ids(APP_TITLE) == [window], 10, message="the window did not come back")
            app.ensure_running()

    def test_sigterm_ends_the_program_cleanly(self):
        with DeskServer(auto_sign_in=True) as desk, RuvuProcess(service_url=desk.base_url) as app:
            find_frame(process=app, timeout=30)
            app.process.send_signal(signal.SIGTERM)
            self.assertEqual(app.wait_exit(15), 0)


if __name__ == "__main__":
    unittest.main()
