"""The page's requests that stop its script (script dialogs, print, HTTP authentication)
are answered by the state of the window: put to the user while the window is in front,
answered at once while it is hidden, and a dialog left open once the window is hidden or
another window has the focus is cancelled; the checks go on in every case. A notification
click that would leave a reply being written asks first."""

from __future__ import annotations

import tempfile
import time
import unittest

import pyatspi

import harness
from notification_server import NotificationServer
from status_notifier_watcher import StatusNotifierWatcher
from x11 import OtherClient, click, close_window, focus_window, window_ids, windows_of

# Each dialog's answer is reported to the desk once the page's script goes on.
DIALOGS_AT_LOAD = """<!doctype html><html><head><title>Demo desk</title></head><body><script>
const a = alert('hello'), c = confirm('Delete this macro?'), p = prompt('Name?', 'x');
fetch('/app/answers?alert=' + a + '&confirm=' + c + '&prompt=' + p);
</script></body></html>"""

# The same questions asked by the user's click on a button.
DIALOGS_ON_CLICK = """<!doctype html><html><head><title>Demo desk</title></head><body>
<button id="ask" style="display:block;width:400px;height:80px">Delete macro</button>
<button id="print" style="display:block;width:400px;height:80px">Print ticket</button>
<script>
document.getElementById('ask').addEventListener('click', () => {
  const c = confirm('Delete this macro?'), p = prompt('Name?', 'x');
  fetch('/app/answers?confirm=' + c + '&prompt=' + p);
});
document.getElementById('print').addEventListener('click', () => {
  window.print();
  fetch('/app/answers?printed');
});
</script></body></html>"""

# A reply being written: the page asks before it is left, once the user has touched it.
DRAFT_PAGE = """<!doctype html><html><head><title>Demo desk</title></head><body>
<button id="write" style="display:block;width:400px;height:80px">Write a reply</button>
<textarea id="reply"></textarea>
<script>
document.getElementById('write').addEventListener('click', () => {
  document.getElementById('reply').value = 'Thanks for waiting,';
  window.addEventListener('beforeunload', (event) => { event.preventDefault(); event.returnValue = ''; });
  fetch('/app/answers?drafting');
});
</script></body></html>"""

PRINT_AT_LOAD = """<!doctype html><html><head><title>Demo desk</title></head><body><script>
window.print();
fetch('/app/answers?printed');
</script></body></html>"""


class Checks:
    # A check unanswered for 15 s has the web process asked, which has 5 s to answer.
    HUNG_PAGE_NOTICED = 15 + 5


class InTray(harness.RuvuProcess):
    """The program started as at login: in the tray, no window shown."""

    def command_line(self) -> list[str]:
        return [self.binary, "--background"]


def answers(desk) -> list[str]:
    return [r["path"].split("?", 1)[1] for r in desk.requests()
            if r["path"].startswith("/app/answers?")]


class PagePrompts(unittest.TestCase):
    def setUp(self):
        # A tray: closing the window hides it there rather than minimising it.
        StatusNotifierWatcher().start_for(self)

    def program(self, desk, program=harness.RuvuProcess):
        """The program on `desk`, for a with block (one runs at a time: it is single
        instance)."""
        home = tempfile.TemporaryDirectory(prefix="ruvu-home-")
        self.addCleanup(home.cleanup)
        return program(home=home.name, service_url=desk.base_url)

    def desk(self):
        desk = harness.DeskServer(auto_sign_in=True)
        desk.start()
        self.addCleanup(desk.close)
        return desk

    def assert_checks_go_on(self, app, desk, after: float, count: int = 2):
        harness.wait_until(
            lambda: app.ensure_running()
            and len([r for r in desk.feed_requests() if r["time"] > after]) >= count,
            10 * count + 15, message="the checks stopped behind the page's request")

    def press_in_dialog(self, app, button: str):
        """Presses a button of the program's dialog over the window."""
        node = harness.wait_for_node(lambda: harness.application_node(app.pid),
                                     pyatspi.ROLE_PUSH_BUTTON, button, timeout=20)
        harness.press(node)

    def click_page_button(self, app, name: str):
        frame = harness.find_frame(process=app, timeout=30)
        node = harness.wait_for_node(frame, pyatspi.ROLE_PUSH_BUTTON, name, timeout=30)
        focus_window(window_ids(harness.APP_TITLE)[0])
        click(node)

    def test_dialogs_of_a_page_in_the_tray_are_answered_at_once(self):
        desk = self.desk()
        desk.set_page("/app", DIALOGS_AT_LOAD)
        with self.program(desk, InTray) as app:
            harness.wait_until(lambda: app.ensure_running() and answers(desk), 30,
                               message="the page's script never ran past its dialogs")
            self.assertEqual(answers(desk)[0], "alert=undefined&confirm=false&prompt=null")
            self.assert_checks_go_on(app, desk, time.time())
            self.assertEqual(windows_of(app.pid), [], "something was shown for the page")

    def test_a_dialog_in_front_is_put_to_the_user_who_can_accept_it(self):
        desk = self.desk()
        desk.set_page("/app", DIALOGS_ON_CLICK)
        with self.program(desk) as app:
            self.click_page_button(app, "Delete macro")
            harness.wait_for_node(lambda: harness.application_node(app.pid),
                                  pyatspi.ROLE_PUSH_BUTTON, "Cancel", timeout=20)
            loads = len([r for r in desk.requests() if r["path"] == "/app"])
            # The user takes longer than a hung page is given (a check unanswered for 15 s,
            # then 5 s to answer a question): a page waiting on the user is not hung.
            time.sleep(Checks.HUNG_PAGE_NOTICED + 5)
            app.barrier()
            self.assertEqual(len([r for r in desk.requests() if r["path"] == "/app"]), loads,
                             "the page was replaced while its question was open")
            self.press_in_dialog(app, "OK")  # confirm
            self.press_in_dialog(app, "OK")  # prompt, with its own default text
            harness.wait_until(lambda: answers(desk), 20,
                               message="the page never got its answers")
            self.assertEqual(answers(desk), ["confirm=true&prompt=x"])
            self.assert_checks_go_on(app, desk, time.time())

    def test_a_dialog_left_open_behind_the_users_back_is_cancelled(self):
        for label in ("window hidden", "another window in front"):
            with self.subTest(label):
                desk = self.desk()
                desk.set_page("/app", DIALOGS_ON_CLICK)
                with self.program(desk) as app, OtherClient() as other:
                    self.click_page_button(app, "Delete macro")
                    harness.wait_for_node(lambda: harness.application_node(app.pid),
                                          pyatspi.ROLE_PUSH_BUTTON, "Cancel", timeout=20)
                    app.barrier()
                    self.assertEqual(answers(desk), [], "answered before the user turned away")
                    left = time.time()
                    if label == "window hidden":
                        close_window(window_ids(harness.APP_TITLE)[0])
                    else:
                        other.take_focus()
                    # Both of the page's questions are answered within a check's interval:
                    # the open one cancelled, the next one as in the background.
                    harness.wait_until(lambda: answers(desk), 10,
                                       message="the dialog held the page's script")
                    self.assertEqual(answers(desk), ["confirm=false&prompt=null"])
                    self.assert_checks_go_on(app, desk, left)

    def test_print_is_declined_in_the_tray_and_offered_in_front(self):
        desk = self.desk()
        desk.set_page("/app", PRINT_AT_LOAD)
        with self.program(desk, InTray) as app:
            harness.wait_until(lambda: app.ensure_running() and answers(desk), 30,
                               message="print() held the page's script")
            self.assertEqual(windows_of(app.pid), [],
                             "a print dialog opened with the window hidden")
            self.assert_checks_go_on(app, desk, time.time())

        desk = self.desk()
        desk.set_page("/app", DIALOGS_ON_CLICK)
        with self.program(desk) as app:
            self.click_page_button(app, "Print ticket")
            harness.wait_until(lambda: len(windows_of(app.pid)) >= 2, 20,
                               message="the user's print opened no print dialog")

    def test_a_cancelled_authentication_is_a_failed_load_that_is_tried_again(self):
        desk = self.desk()
        desk.set_page("/app", "<!doctype html><title>Demo desk</title>", realm="Desk")
        with self.program(desk, InTray) as app:
            def loads() -> list[float]:
                return [r["time"] for r in desk.requests() if r["path"] == "/app"]

            harness.wait_until(lambda: app.ensure_running() and loads(), 30,
                               message="the desk page was never asked for")
            first = loads()[0]

            def reloads() -> list[float]:
                # The engine may ask again within the first load; the program's own tries
                # come on the back-off, ten seconds after the failure and then twenty.
                return [t for t in loads() if t - first >= 5]

            # A load left waiting on the cancelled authentication would hold on for its
            # whole minute before anything was tried again.
            harness.wait_until(lambda: app.ensure_running() and len(reloads()) >= 2, 40,
                               message="the cancelled authentication left the load waiting")
            self.assertLess(reloads()[1] - first, 40)

    def test_a_click_that_would_leave_a_draft_asks_first(self):
        server = NotificationServer()
        server.start()
        self.addCleanup(server.close)
        desk = self.desk()
        desk.set_page("/app/conversations/720", DRAFT_PAGE)
        home = tempfile.TemporaryDirectory(prefix="ruvu-home-")
        self.addCleanup(home.cleanup)
        with harness.RuvuProcess(home=home.name, service_url=desk.base_url,
                                 notifications_enabled=True) as app:
            frame = harness.find_frame(process=app, timeout=30)
            harness.wait_for_label(frame, "Connected · chats and tickets", 30, app)

            def click_notification_for(path: str, customer: str) -> None:
                desk.add_event(kind="new_chat", customer=customer, path=path)
                posted = server.notification(body=lambda b: customer in b, timeout=40)
                server.click(posted["id"], "default", "")

            def loaded(path: str) -> bool:
                return any(r["path"] == path for r in desk.requests())

            click_notification_for("/app/conversations/720", "Guest with a draft")
            harness.wait_until(lambda: loaded("/app/conversations/720"), 20,
                               message="the draft's page was never opened")
            self.click_page_button(app, "Write a reply")
            harness.wait_until(lambda: "drafting" in answers(desk), 20,
                               message="the reply was never started")

            # Stay: the draft's page is kept and the conversation clicked is not opened.
            click_notification_for("/app/conversations/721", "Guest who interrupts")
            self.press_in_dialog(app, "Stay")
            app.barrier()
            self.assertFalse(loaded("/app/conversations/721"), "the draft was left unasked")
            # Leave: the next click asks again, and goes.
            click_notification_for("/app/conversations/722", "Guest who interrupts again")
            self.press_in_dialog(app, "Leave")
            harness.wait_until(lambda: loaded("/app/conversations/722"), 20,
                               message="leaving was refused after the user agreed")


if __name__ == "__main__":
    unittest.main()
