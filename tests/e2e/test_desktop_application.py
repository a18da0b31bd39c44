"""The application adapter: one instance per session, activation reports, the hold that
keeps the program running with its window hidden, termination, the main-loop timer and
hand-off, and modal dialogs.

Most cases run the desktop probe (the platform with a recording stand-in for the
controller); the last ones run the program itself.
"""

from __future__ import annotations

import signal
import time
import unittest

from drivers import DesktopProbe
from status_notifier_watcher import StatusNotifierWatcher
from harness import (APP_TITLE, DeskServer, RuvuProcess, application_node, find_frame, press,
                     wait_for_node, wait_until)
from x11 import OtherClient, close_window, focus_window, key, window_ids, windows_of, x_property

PROBE_TITLE = "Ruvu Probe"

# The adapter's focus settling time: the focus gone from the program's windows for longer
# than this means another application has it. The tests about that gap keep the focus away
# (or on a dialog of the program's own) for eight times as long, counted from a barrier
# after the focus moved: there, time is the subject.
FOCUS_SETTLE = 0.25


def keep_the_focus_past_settling() -> None:
    time.sleep(8 * FOCUS_SETTLE)


def find_button(pid: int, title: str, timeout: float = 10.0):
    return wait_for_node(lambda: application_node(pid), "push button", title, timeout)


class ProbeLifecycleTest(unittest.TestCase):
    def start_probe(self, **options) -> DesktopProbe:
        probe = DesktopProbe(options).start()
        self.addCleanup(probe.close)
        return probe

    def probe_window(self) -> str:
        return wait_until(lambda: window_ids(PROBE_TITLE), 10)[0]

    def dialog_of(self, probe: DesktopProbe, window: str) -> str:
        """The probe's window other than `window` (its dialog), once it is on screen."""
        return wait_until(lambda: [w for w in windows_of(probe.pid) if w != window], 10)[0]

    def test_launch_reports_active_once_and_again_only_after_another_client_had_focus(self):
        probe = self.start_probe()
        # Without a window manager nothing gives the window the focus: the activation at
        # the end of launching reports by itself, once.
        probe.wait_for("active", timeout=10)
        window = self.probe_window()
        focus_window(window)
        probe.barrier()
        self.assertEqual(len(probe.events("active")), 1, probe.events())

        with OtherClient() as other:
            other.take_focus()
            probe.barrier()  # the probe has seen its window lose the focus
            keep_the_focus_past_settling()
            mark = probe.mark()
            focus_window(window)
            probe.wait_for("active", after=mark)
            probe.barrier()
            self.assertEqual(len(probe.events("active")), 2, probe.events())

    def test_a_dialog_of_its_own_taking_the_focus_is_no_change_of_application(self):
        probe = self.start_probe()
        probe.wait_for("active")
        window = self.probe_window()
        focus_window(window)
        probe.barrier()
        mark = probe.mark()
        probe.send("alert", message="Question", buttons=["Yes", "No"])
        probe.wait_for("alert-shown", after=mark)
        focus_window(self.dialog_of(probe, window))
        probe.barrier()
        keep_the_focus_past_settling()
        press(find_button(probe.pid, "Yes"))
        probe.wait_for("alert-answer", after=mark, button=1000)
        focus_window(window)
        probe.barrier()
        self.assertEqual(probe.events("active")[1:], [], "focus stayed within the program")

    def test_closing_hides_the_window_and_a_second_launch_brings_it_back(self):
        probe = self.start_probe(timerMs=200)
        window = self.probe_window()

        mark = probe.mark()
        close_window(window)
        probe.wait_for("close", after=mark)
        wait_until(lambda: window_ids(PROBE_TITLE) == [], 5, message="the window still shows")
        # The program keeps running with no window, and its timer keeps ticking.
        probe.wait_for_count("tick", 3, after=probe.mark())
        self.assertTrue(probe.running())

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
        window = self.probe_window()
        probe.send("hide")
        wait_until(lambda: window_ids(PROBE_TITLE) == [], 5)
        probe.send("show", token="ruvu-click-1_TIME4242")
        wait_until(lambda: window_ids(PROBE_TITLE) == [window], 5)
        wait_until(lambda: "ruvu-click-1_TIME4242" in x_property(window, "_NET_STARTUP_ID"), 5,
                   message="the window was presented without the token")
        probe.send("hide")
        probe.send("show")
        probe.barrier()  # both presented, and the X server has what the probe sent it
        self.assertEqual(window_ids(PROBE_TITLE), [window])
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
        probe.wait_for_count("tick", 6, after=mark, t=lambda t: t > shown["t"])
        press(find_button(probe.pid, "OK"))
        answer = probe.wait_for("alert-answer", after=mark)
        self.assertEqual(answer["button"], 1000)
        during = [e for e in probe.events("tick") if shown["t"] < e["t"] < answer["t"]]
        self.assertGreaterEqual(len(during), 6, "ticks stopped while the dialog ran")
        times = [e["t"] for e in probe.events("tick")]
        gaps = [b - a for a, b in zip(times, times[1:])]
        self.assertLess(max(gaps), 0.5, f"ticks were held back or rounded: {gaps}")
        self.assertGreater(min(gaps), 0.15, f"ticks came early: {gaps}")

    def test_dialog_answers_and_its_field(self):
        probe = self.start_probe()
        window = self.probe_window()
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
                dialog = self.dialog_of(probe, window)
                if action == "press":
                    press(find_button(probe.pid, argument))
                elif action == "key":
                    focus_window(dialog)
                    key(argument)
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
        entry = wait_for_node(application_node(probe.pid), "text")
        entry.queryEditableText().setTextContents("  http://localhost:8080\n")
        press(find_button(probe.pid, "Connect"))
        answer = probe.wait_for("alert-answer", after=mark)
        self.assertEqual((answer["button"], answer["field"]), (1000, "  http://localhost:8080\n"))

    def test_work_posted_from_another_thread_runs_on_the_main_thread(self):
        probe = self.start_probe()
        for _ in range(3):
            probe.send("post-from-thread")
        probe.wait_for_count("posted", 3)
        probe.barrier()
        self.assertEqual([e["mainThread"] for e in probe.events("posted")], [True, True, True])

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
        window = self.probe_window()
        probe.ask("end-activity", answer="activity-ended")
        close_window(window)
        probe.wait_for("close")
        probe.barrier()  # answered only if it runs on
        self.assertTrue(probe.running(), "the application's own hold keeps it running")


class ProgramLifecycleTest(unittest.TestCase):
    def test_a_second_launch_shows_the_hidden_window(self):
        # A tray is there (the watcher says a host is registered): closing hides to it.
        with DeskServer(auto_sign_in=True) as desk, StatusNotifierWatcher(), \
                RuvuProcess(service_url=desk.base_url) as app:
            find_frame(process=app, timeout=30)
            window = wait_until(lambda: window_ids(APP_TITLE), 10)[0]
            close_window(window)
            wait_until(lambda: window_ids(APP_TITLE) == [], 10, message="closing did not hide the window")
            app.barrier()  # it has handled the close, and answers: it runs on
            app.ensure_running()

            second = app.run_again()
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
