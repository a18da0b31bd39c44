"""Faults the program recovers from on its own, end to end: the desk down at start, the
web process killed, a page that raises script dialogs, a page that moves itself to an
address the engine writes in its own way, and a load replaced by another. In each case
the checks go on (the next event is notified) and the header says what is true."""

import os
import signal
import socket
import unittest
from pathlib import Path

import harness
import x11
from notification_server import NotificationServer
from status_notifier_watcher import StatusNotifierWatcher

CONNECTED = "Connected · chats and tickets"
UNAVAILABLE = "Ruvu unavailable · check connection settings"


def free_port() -> int:
    """A loopback port with nothing listening on it (yet)."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def command_line(pid: int) -> str:
    try:
        return Path(f"/proc/{pid}/cmdline").read_bytes().decode(errors="replace")
    except OSError:
        return ""


def ended(pid: int) -> bool:
    """Whether process pid has ended (gone, or a zombie not reaped yet)."""
    try:
        return Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0] == "Z"
    except (OSError, IndexError):
        return True


class DeskOnPort(harness.DeskServer):
    """The demo desk on a port chosen before it starts."""

    def __init__(self, port: int, **options) -> None:
        super().__init__(**options)
        self.chosen_port = port

    def command_line(self) -> list[str]:
        command = super().command_line()
        command[command.index("--port") + 1] = str(self.chosen_port)
        return command


class Recovery(unittest.TestCase):
    def setUp(self):
        self.server = self.started(NotificationServer())
        # A tray: closing the window hides it there rather than minimising it.
        self.started(StatusNotifierWatcher())

    def started(self, process):
        process.start()
        self.addCleanup(process.close)
        return process

    def start_program(self, service_url: str):
        self.program = self.started(harness.RuvuProcess(service_url=service_url,
                                                        notifications_enabled=True))
        self.frame = harness.find_frame(process=self.program, timeout=30)

    def labels(self):
        return harness.label_texts(self.frame)

    def wait_for_label(self, text, timeout=30):
        harness.wait_for_label(self.frame, text, timeout, self.program)

    def still_connected(self):
        """The header says Connected. Read until the accessibility bus answers: a read
        can time out while a slow (sanitized) program is busy with the page."""
        self.wait_for_label(CONNECTED, timeout=15)

    def follow(self, desk):
        self.start_program(desk.base_url)
        self.wait_for_label(CONNECTED)
        self.wait_for_label("● Alerts + sound on")

    def assert_next_event_notified(self, desk, customer):
        desk.add_event(kind="new_chat", customer=customer, path="/app/conversations/4242")
        posted = self.server.notification(body=lambda b: customer in b, timeout=40)
        self.assertTrue(posted["summary"].startswith("New chat"))
        return posted

    def open_by_click(self, desk, path, customer):
        """Brings the program to `path` the way a user does: a click on its notification."""
        desk.add_event(kind="new_chat", customer=customer, path=path)
        posted = self.server.notification(body=lambda b: customer in b, timeout=40)
        self.server.click(posted["id"], "default", "")
        harness.wait_until(lambda: any(r["path"] == path for r in desk.requests()), 20,
                           message=f"{path} was never loaded after the click")

    def test_started_with_the_desk_down_it_connects_once_the_desk_is_up(self):
        port = free_port()
        self.start_program(f"http://127.0.0.1:{port}")
        self.wait_for_label(UNAVAILABLE)
        desk = self.started(DeskOnPort(port, auto_sign_in=True))
        # Reloads back off to at most 30 s apart; a load and the first check come on top.
        self.wait_for_label(CONNECTED, timeout=60)
        self.assert_next_event_notified(desk, "Guest after the outage")

    def test_a_killed_web_process_is_replaced_and_the_checks_go_on(self):
        desk = self.started(harness.DeskServer(auto_sign_in=True))
        self.follow(desk)
        web = [pid for pid in harness.descendants(self.program.pid)
               if "WebKitWebProcess" in command_line(pid)]
        self.assertTrue(web, "no web process below the program")
        loads = len([r for r in desk.requests() if r["path"] == "/app"])
        for pid in web:
            os.kill(pid, signal.SIGKILL)
        harness.wait_until(
            lambda: len([r for r in desk.requests() if r["path"] == "/app"]) > loads, 30,
            message="the desk page was not loaded again after the web process died")
        self.wait_for_label(CONNECTED)
        self.assert_next_event_notified(desk, "Guest after the crash")

    def test_script_dialogs_of_a_hidden_page_never_block_it(self):
        desk = self.started(harness.DeskServer(auto_sign_in=True))
        self.follow(desk)
        # Once its window is closed to the tray, the page reports what each dialog answered,
        # then keeps raising alerts.
        desk.set_page("/app/conversations/700", """<!doctype html><title>Dialogs</title><script>
            function ask() {
              if (document.visibilityState !== 'hidden') return;
              document.removeEventListener('visibilitychange', ask);
              const a = alert('hello'), c = confirm('sure?'), p = prompt('name?', 'x');
              fetch('/app/dialog-answers?alert=' + a + '&confirm=' + c + '&prompt=' + p);
              setInterval(() => alert('still here'), 300);
            }
            document.addEventListener('visibilitychange', ask);
            </script>""")
        self.open_by_click(desk, "/app/conversations/700", "Guest with dialogs")
        self.program.barrier()
        x11.close_window(x11.window_ids(harness.APP_TITLE)[0])
        harness.wait_until(
            lambda: [r["path"] for r in desk.requests() if r["path"].startswith("/app/dialog")],
            20, message="the page's script never ran past its dialogs")
        answers = [r["path"] for r in desk.requests() if r["path"].startswith("/app/dialog")]
        self.assertEqual(answers[0], "/app/dialog-answers?alert=undefined&confirm=false&prompt=null")
        self.assertEqual(x11.windows_of(self.program.pid), [], "no dialog is shown")
        self.assert_next_event_notified(desk, "Guest behind the alerts")
        self.still_connected()

    def test_a_desk_page_at_an_address_with_brackets_braces_and_pipes_is_checked(self):
        desk = self.started(harness.DeskServer(auto_sign_in=True))
        self.follow(desk)
        desk.set_page("/app/tickets", "<!doctype html><title>Tickets</title><p>Open tickets")
        desk.set_page("/app/conversations/701", """<!doctype html><title>Move</title><script>
            location.href = '/app/tickets?status[]=open&q={x}|y^z';
            </script>""")
        self.open_by_click(desk, "/app/conversations/701", "Guest who moves")
        harness.wait_until(
            lambda: any(r["path"].startswith("/app/tickets?status[]=open") for r in desk.requests()),
            20, message="the page at the engine-written address was never requested")
        feed_before = len(desk.feed_requests())
        self.assert_next_event_notified(desk, "Guest seen from the tickets")
        self.assertGreater(len(desk.feed_requests()), feed_before)
        self.still_connected()

    def test_a_page_that_busy_loops_has_its_process_ended_and_the_checks_go_on(self):
        desk = self.started(harness.DeskServer(auto_sign_in=True))
        self.follow(desk)
        # Once the desk has heard from it, the page's script never returns to the engine.
        desk.set_page("/app/conversations/705", """<!doctype html><title>Busy</title><script>
            fetch('/app/busy-from-now').then(() => setTimeout(() => { for (;;) {} }, 200));
            </script>""")
        self.open_by_click(desk, "/app/conversations/705", "Guest who hangs the page")
        harness.wait_until(lambda: any(r["path"] == "/app/busy-from-now" for r in desk.requests()),
                           20, message="the busy page's script never ran")
        busy_since = next(r["time"] for r in desk.requests() if r["path"] == "/app/busy-from-now")
        web = [pid for pid in harness.descendants(self.program.pid)
               if "WebKitWebProcess" in command_line(pid)]
        loads = len([r for r in desk.requests() if r["path"] == "/app"])

        def checked_after_reload() -> float | None:
            requests = desk.requests()
            reloads = [r for r in requests if r["path"] == "/app"][loads:]
            if not reloads:
                return None
            return next((r["time"] for r in desk.feed_requests() if r["time"] > reloads[0]["time"]),
                        None)

        # The next tick's check (at most ten seconds after the loop starts) goes unanswered;
        # fifteen seconds later the process is asked, leaves the question unanswered for
        # five, and is ended; then the desk page is loaded again and checked at once.
        harness.wait_until(lambda: self.program.ensure_running() and checked_after_reload(), 60,
                           message="the desk page was not loaded and checked again")
        self.assertLessEqual(checked_after_reload() - busy_since, 10 + 30,
                             "the hung page was not replaced within 30 s of the unanswered check")
        self.assertTrue(any(ended(pid) for pid in web), f"no web process was ended: {web}")
        self.wait_for_label(CONNECTED)
        self.assert_next_event_notified(desk, "Guest after the busy loop")

    def test_a_load_replaced_by_another_is_no_failure(self):
        desk = self.started(harness.DeskServer(auto_sign_in=True))
        self.follow(desk)
        # The first page starts a load of another that the second click replaces.
        desk.set_page("/app/conversations/702", """<!doctype html><title>Leaving</title><script>
            location.href = '/app/conversations/703';
            location.href = '/app/conversations/704';
            </script>""")
        self.open_by_click(desk, "/app/conversations/702", "Guest who leaves twice")
        harness.wait_until(
            lambda: any(r["path"] == "/app/conversations/704" for r in desk.requests()), 20,
            message="the second navigation never loaded")
        self.program.barrier()
        self.assertNotIn(UNAVAILABLE, self.labels())
        self.assert_next_event_notified(desk, "Guest after the replaced load")
        self.assertNotIn(UNAVAILABLE, self.labels())


if __name__ == "__main__":
    unittest.main()
