"""The header bar's buttons pressed as a screen reader presses them: the Action interface's
doAction over the accessibility bus.

The press returns at once and the command runs from the main loop afterwards, so a modal
dialog the command opens holds neither the call that pressed it nor the bus it came on:
the dialog can be read and answered over the same bus while it is open. (Run inside the
bus call, the dialog's nested loop would leave every later call of the bus unanswered
until it closed.)

The gear's dialog, answered with another desk's address, clears the previous desk's
cookies before the new desk loads: the new desk gets none of them, even when the previous
desk's page kept writing its session until it was unloaded.
"""

from __future__ import annotations

import time
import unittest

from harness import (DeskServer, RuvuProcess, find_frame, find_node, node_text, press,
                     wait_for_label, wait_until, walk)
from test_desktop_menus import find_dialog, showing_dialog

# How long the call that presses may take: it only asks for the command, which runs later.
PROMPT_SECONDS = 3.0
BLOCKED = "● Blocked by the desktop"  # no notification server on the test's bus


def header(frame):
    """The header bar: the window's second part, below the menu bar."""
    root = frame.getChildAtIndex(0)
    return root.getChildAtIndex(1)


def gear(frame):
    return find_node(header(frame), "push button", "Connection settings")


def notification_switch(frame):
    """The header's first button, whose title follows the notification state."""
    return find_node(header(frame), "push button")


# (what is pressed, how it is found, the dialog's title, the text its field holds (None:
# it has none; "desk": the desk's address), its buttons in order)
PRESSES = [
    ("the gear", gear, "Connect to your desk", "desk", ["Connect", "Cancel"]),
    ("the notification switch", notification_switch,
     "Notifications are blocked by the desktop", None, ["Open Settings", "Cancel"]),
]


class PressThroughTheAccessibilityBusTest(unittest.TestCase):
    def start(self):
        desk = DeskServer(auto_sign_in=True).start_for(self)
        program = RuvuProcess(service_url=desk.base_url).start_for(self)
        frame = find_frame(process=program, timeout=30)
        wait_for_label(frame, BLOCKED, process=program)
        return desk, program, frame

    def test_the_press_returns_and_the_modal_dialog_it_opens_can_be_read_and_cancelled(self):
        for name, find, title, field, buttons in PRESSES:
            with self.subTest(pressed=name):
                try:
                    desk, program, frame = self.start()
                    settings = program.settings_text()
                    target = find(frame)
                    self.assertIsNotNone(target, f"no {name}")

                    started = time.monotonic()
                    done = target.queryAction().doAction(0)
                    took = time.monotonic() - started
                    self.assertTrue(done, f"pressing {name} was refused")
                    self.assertLess(took, PROMPT_SECONDS,
                                    f"pressing {name} held the call for {took:.1f} s")

                    dialog = find_dialog(program, title)
                    nodes = list(walk(dialog))
                    texts = [node_text(n).strip() for n in nodes if n.getRoleName() == "text"]
                    self.assertEqual(texts, [] if field is None else [desk.base_url])
                    self.assertEqual([n.name for n in nodes if n.getRoleName() == "push button"],
                                     buttons)
                    press(find_node(dialog, "push button", "Cancel"))
                    wait_until(lambda: showing_dialog(program, title) is None, 10,
                               message=f"the dialog of {name} stayed open after Cancel")

                    program.barrier()  # the program has handled whatever the dialog left behind
                    self.assertEqual(program.settings_text(), settings)
                    self.assertIsNone(showing_dialog(program, title))
                finally:
                    self.doCleanups()  # this case's program and desk


# A page of the first desk that writes its session again every 20 ms: an HttpOnly cookie
# from the desk's answer, and its local storage.
SESSION_KEEPER = """<!doctype html><html><head><title>Demo desk</title></head><body><script>
setInterval(() => {
  localStorage.setItem('session', 'kept');
  fetch('/app/keep-session');
}, 20);
</script></body></html>"""


class DeskChangeTest(unittest.TestCase):
    def test_another_desk_address_gets_none_of_the_previous_desks_cookies(self):
        for label in ("signed-in desk", "page writing its session again"):
            with self.subTest(label):
                try:
                    self.change_desk(keeps_its_session=label != "signed-in desk")
                finally:
                    self.doCleanups()  # this case's program and desks

    def change_desk(self, keeps_its_session: bool):
        # Both desks on 127.0.0.1: cookies do not tell ports apart, so a kept session
        # cookie of the first desk would go to the second.
        first = DeskServer(auto_sign_in=True).start_for(self)
        second = DeskServer(auto_sign_in=False).start_for(self)
        if keeps_its_session:
            # Still running while its data goes, the page would write its session again.
            first.set_page("/app/keep-session", "kept", headers={
                "Set-Cookie": "desk_session=kept; HttpOnly; SameSite=Lax; Path=/; Max-Age=3600"})
            first.set_page("/app", SESSION_KEEPER)
        program = RuvuProcess(service_url=first.base_url).start_for(self)
        frame = find_frame(process=program, timeout=30)
        if keeps_its_session:
            wait_until(lambda: program.ensure_running() and len(
                [r for r in first.requests() if r["path"] == "/app/keep-session"
                 and r["session_cookie"]]) >= 20, 40,
                message="the first desk's page never wrote its session")
        else:
            wait_until(lambda: program.ensure_running() and first.feed_requests(signed_in=True),
                       40, message="the first desk was never signed in to")

        self.assertTrue(gear(frame).queryAction().doAction(0))
        dialog = find_dialog(program, "Connect to your desk")
        field = next(n for n in walk(dialog) if n.getRoleName() == "text")
        field.queryEditableText().setTextContents(second.base_url)
        press(find_node(dialog, "push button", "Connect"))

        wait_until(lambda: program.ensure_running() and second.feed_requests(), 40,
                   message="the second desk was never checked")
        program.barrier()
        self.assertIn(f"serviceURL={second.base_url}", program.settings_text())
        sent = [(r["path"], r["session_cookie"]) for r in second.requests()]
        self.assertTrue(sent)
        self.assertEqual([p for p, cookie in sent if cookie], [], sent)


if __name__ == "__main__":
    unittest.main()
