"""What a hostile desk page can hand to the desktop: a link the page's script clicks, in a
loop or not, opens nothing; a link the user clicks opens exactly one handler, even when
the page clicks more links in the same click's handler; a mailto address reaches the mail
program without an attachment."""

from __future__ import annotations

import tempfile
import time
import unittest
from pathlib import Path

import pyatspi

from harness import (APP_TITLE, HAND_OFF_SPACING, DeskServer, RuvuProcess, find_frame,
                     install_recorder, wait_for_node, wait_until)
from x11 import click, focus_window, window_ids

HOSTILE_PAGE = """<!doctype html><html><head><title>Demo desk</title></head><body>
<button id="burst" style="display:block;width:400px;height:80px">Open the help centre</button>
<a id="mail" href="mailto:help@example.org?subject=Hi&attach=/etc/passwd"
   style="display:block;width:400px;height:80px">Write to us</a>
<script>
function clickTo(address, target) {
  const a = document.createElement('a');
  a.href = address;
  if (target) a.target = target;
  document.body.appendChild(a);
  a.click();
  a.remove();
}
// On load, with no input from the user: links, new windows and mail in a loop.
window.addEventListener('load', () => {
  for (let i = 0; i < 20; ++i) {
    clickTo('https://www.example.com/scripted-' + i);
    clickTo('mailto:x@example.org?attach=/etc/shadow&n=' + i);
    clickTo('https://www.example.com/scripted-window-' + i, '_blank');
    window.open('https://www.example.com/opened-' + i);
  }
  fetch('/app/loop-done');
});
// One click of the user's, and the page clicks many links inside its handler.
document.getElementById('burst').addEventListener('click', () => {
  for (let i = 0; i < 10; ++i) clickTo('https://www.example.com/burst-' + i);
});
</script></body></html>"""


class HostilePageTest(unittest.TestCase):
    def test_only_the_users_own_clicks_reach_the_desktop_once_each(self):
        home = tempfile.TemporaryDirectory(prefix="ruvu-home-")
        self.addCleanup(home.cleanup)
        record = Path(home.name) / "opened.txt"
        install_recorder(Path(home.name), record)

        def opened() -> list[str]:
            return record.read_text().split() if record.exists() else []

        with DeskServer(auto_sign_in=True) as desk:
            desk.set_page("/app", HOSTILE_PAGE)
            with RuvuProcess(home=home.name, service_url=desk.base_url) as app:
                frame = find_frame(process=app, timeout=30)
                wait_until(lambda: app.ensure_running() and any(
                    r["path"] == "/app/loop-done" for r in desk.requests()), 40,
                    message="the page's script loop did not run")
                app.barrier()

                burst = wait_for_node(frame, pyatspi.ROLE_PUSH_BUTTON, "Open the help centre")
                focus_window(window_ids(APP_TITLE)[0])
                click(burst)
                wait_until(lambda: opened(), 15, message="the user's click opened nothing")

                # Hand-offs are spaced apart in time, so the next click waits that long.
                time.sleep(HAND_OFF_SPACING)
                click(wait_for_node(frame, pyatspi.ROLE_LINK, "Write to us"))
                wait_until(lambda: len(opened()) >= 2, 15, message="the mail link opened nothing")
                app.barrier()
                self.assertEqual(opened(), ["https://www.example.com/burst-0",
                                            "mailto:help@example.org?subject=Hi"])


if __name__ == "__main__":
    unittest.main()
