"""The page's requests that stop its script (script dialogs, print, HTTP authentication)
are answered by the state of the window: put to the user while the window is in front,
answered at once while it is hidden, and a dialog left open once the window is hidden or
another window has the focus is cancelled, the print dialog too; a page's own print comes
up only after the agent's click, once per click; the checks go on in every case. A notification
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

# The page with the print button, signed in to the desk by its own script first.
SIGNED_IN_DIALOGS_ON_CLICK = DIALOGS_ON_CLICK.replace("<script>", """<script>
fetch('/app/sign-in', {method: 'POST', body: 'email=agent%40example.org&password=x',
                       headers: {'Content-Type': 'application/x-www-form-urlencoded'}});
""", 1)

# A page that asks to print every half second, with a button of its own as well.
PRINT_LOOP = """<!doctype html><html><head><title>Demo desk</title></head><body>
<button id="print" style="display:block;width:400px;height:80px">Print ticket</button>
<script>
let asked = 0;
setInterval(() => { ++asked; window.print(); }, 500);
document.getElementById('print').addEventListener('click', () => {
  window.print();
  fetch('/app/answers?printed-after-' + asked);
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


class ClosingPrintDialogs(harness.RuvuProcess):
    """The program for a test that closes the print dialog. GTK 3's print dialog logs
    "gtk_notebook_get_tab_label: assertion 'list != NULL' failed" when it is closed in this
    session, by its own Cancel button just as by the program, so here criticals are logged
    without ending the program."""

    def __init__(self, **options) -> None:
        super().__init__(extra_env={"G_DEBUG": ""}, **options)


class NotifyingProgram(harness.RuvuProcess):
    """The program with notifications switched on."""

    def __init__(self, **options) -> None:
        super().__init__(notifications_enabled=True, **options)


class NotifyingAndClosingPrintDialogs(ClosingPrintDialogs):
    """The program with notifications switched on, for a test that closes a print dialog."""

    def __init__(self, **options) -> None:
        super().__init__(notifications_enabled=True, **options)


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

    def notification_server(self) -> NotificationServer:
        server = NotificationServer()
        server.start()
        self.addCleanup(server.close)
        return server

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

    def print_dialog_open(self, app) -> bool:
        return len(windows_of(app.pid)) >= 2

    def test_a_print_dialog_left_open_behind_the_users_back_is_cancelled(self):
        # (The engine's print dialog is modal: the window behind it cannot be closed while
        # it is open, so the agent turns away by switching to another window.)
        server = self.notification_server()
        desk = self.desk()
        desk.set_page("/app", SIGNED_IN_DIALOGS_ON_CLICK)
        with self.program(desk, NotifyingAndClosingPrintDialogs) as app, \
                OtherClient() as other:
            frame = harness.find_frame(process=app, timeout=30)
            harness.wait_for_label(frame, "Connected · chats and tickets", 30, app)
            self.click_page_button(app, "Print ticket")
            harness.wait_until(lambda: self.print_dialog_open(app), 20,
                               message="the user's print opened no print dialog")
            # A chat comes while the dialog holds the page's script.
            customer = "Guest behind the print dialog"
            desk.add_event(kind="new_chat", customer=customer)
            app.barrier()
            self.assertEqual(answers(desk), [], "the dialog closed before the user left")
            left = time.time()
            other.take_focus()
            # Cancelled after five seconds behind another window: the page's script goes on
            # and the next tick checks.
            harness.wait_until(lambda: answers(desk), 5 + 5,
                               message="the print dialog held the page's script")
            self.assertEqual(answers(desk), ["printed"])
            self.assertFalse(self.print_dialog_open(app), "the print dialog stayed")
            self.assert_checks_go_on(app, desk, left)
            posted = server.notification(body=lambda b: customer in b, timeout=30)
            self.assertTrue(posted["summary"].startswith("New chat"))
            self.assert_checks_go_on(app, desk, time.time())
            self.assertEqual(len([n for n in server.notifications() if customer in n["body"]]),
                             1, "the queued chat was not notified exactly once")
            self.assertIn("Connected · chats and tickets", harness.label_texts(frame))

    def test_a_page_printing_in_a_loop_gets_one_dialog_per_click_of_the_agent(self):
        desk = self.desk()
        desk.set_page("/app", PRINT_LOOP)
        with self.program(desk, ClosingPrintDialogs) as app, OtherClient() as other:
            harness.find_frame(process=app, timeout=30)
            focus_window(window_ids(harness.APP_TITLE)[0])
            # The loop has asked a few times with the window in front: no dialog.
            harness.wait_until(lambda: app.ensure_running()
                               and len(desk.feed_requests()) >= 2, 40,
                               message="the page was never checked")
            app.barrier()
            self.assertFalse(self.print_dialog_open(app), "the page's loop opened a dialog")

            # The agent's own click prints once; the agent turns away and the dialog goes.
            self.click_page_button(app, "Print ticket")
            harness.wait_until(lambda: self.print_dialog_open(app), 20,
                               message="the agent's print opened no print dialog")
            other.take_focus()
            harness.wait_until(lambda: not self.print_dialog_open(app), 5 + 5,
                               message="the print dialog stayed behind the agent's back")
            self.assertEqual(len([a for a in answers(desk) if a.startswith("printed-after-")]), 1)

            # Back at the window, the loop goes on asking and gets nothing; nor do the checks
            # stop behind it.
            focus_window(window_ids(harness.APP_TITLE)[0])
            self.assert_checks_go_on(app, desk, time.time())
            app.barrier()
            self.assertFalse(self.print_dialog_open(app), "the loop's print came back")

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
        server = self.notification_server()
        desk = self.desk()
        desk.set_page("/app/conversations/720", DRAFT_PAGE)
        with self.program(desk, NotifyingProgram) as app:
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
