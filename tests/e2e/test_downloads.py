"""Downloads, end to end: a click on a download link on the desk saves the file in the
user's download folder under a name that never replaces another ("notes (1).txt" next),
and a desktop notification says "Downloaded <name>" (the name in a Unicode isolate, as any
name the desk supplies); its click opens a plain-text file with the desktop's default
application. A download started by the page's script alone, and one
from another origin, save nothing."""

from __future__ import annotations

import tempfile
import time
import unittest
from pathlib import Path

import harness
from notification_server import NotificationServer
from x11 import click, focus_window, window_geometry

NOTES = "Notes from the customer."


def page(foreign_base: str) -> str:
    return f"""<!doctype html><title>Attachments</title>
<p><a download="notes.txt" href="/app/files/notes.txt">Save notes</a></p>
<p><a download="foreign.txt" href="{foreign_base}/app/files/foreign.txt">Save foreign</a></p>
<p><a id="scripted" download="scripted.txt" href="/app/files/scripted.txt">Hidden</a></p>
<p><button id="later" aria-label="Start a script download">Later</button></p>
<p><a id="menu-link" download="menu.txt" href="/app/files/menu.txt">Save from the menu</a></p>
<script>
// The page's script clicks the link of a context menu a moment after the menu opened,
// when the menu is gone.
document.getElementById("menu-link").addEventListener("contextmenu", () => {{
  setTimeout(() => document.getElementById("menu-link").click(), 1500);
}});
// The page's script clicks a download link a moment after a click, when the user's
// gesture is long gone.
document.getElementById("later").addEventListener("click", () => {{
  setTimeout(() => document.getElementById("scripted").click(), 1500);
}});
</script>"""


class Downloads(unittest.TestCase):
    def setUp(self):
        home = tempfile.TemporaryDirectory(prefix="ruvu-downloads-")
        self.addCleanup(home.cleanup)
        self.home = Path(home.name)
        self.record = self.home / "opened.txt"
        harness.install_recorder(self.home, self.record, mime_types=("text/plain",), exec_code="%f")
        self.downloads = self.home / "Downloads"

        self.server = NotificationServer().start()
        self.addCleanup(self.server.close)
        self.desk = harness.DeskServer(auto_sign_in=True).start()
        self.addCleanup(self.desk.close)
        # The same server under another host name is another origin.
        foreign = self.desk.base_url.replace("127.0.0.1", "localhost")
        self.desk.set_page("/app", page(foreign))
        for name in ("notes", "foreign", "scripted", "menu"):
            self.desk.set_page(f"/app/files/{name}.txt", NOTES)
        self.program = harness.RuvuProcess(home=self.home, service_url=self.desk.base_url,
                                           notifications_enabled=True).start()
        self.addCleanup(self.program.close)
        self.frame = harness.find_frame(process=self.program, timeout=30)
        focus_window(window_geometry(harness.APP_TITLE)["id"])

    def node(self, role, name):
        return harness.wait_for_node(self.frame, role, name, timeout=30)

    def saved(self) -> list[str]:
        return sorted(p.name for p in self.downloads.iterdir()) if self.downloads.exists() else []

    def save_notes(self, expected_name: str) -> dict:
        import pyatspi

        click(self.node(pyatspi.ROLE_LINK, "Save notes"))
        posted = self.server.notification(summary=f"Downloaded \u2068{expected_name}\u2069",
                                          timeout=30)
        self.assertEqual((self.downloads / expected_name).read_text(), NOTES)
        return posted

    def requested(self, path: str) -> bool:
        return any(r["path"] == path for r in self.desk.requests())

    def test_a_clicked_download_is_saved_under_a_free_name_and_announced(self):
        first = self.save_notes("notes.txt")
        # Downloads start at most one per half second (a page's script may start many
        # within one click of the user's); the second click waits that out.
        time.sleep(harness.HAND_OFF_SPACING)
        second = self.save_notes("notes (1).txt")
        self.assertNotEqual(first["id"], second["id"])
        self.assertEqual(self.saved(), ["notes (1).txt", "notes.txt"])

        # The banner's click opens the saved file with the default application.
        self.server.click(second["id"])
        harness.wait_until(lambda: self.record.exists() and self.record.read_text().strip(), 15,
                           message="the file was not opened")
        self.assertEqual(self.record.read_text(), f"{self.downloads / 'notes (1).txt'}\n")

    def test_a_script_download_and_a_foreign_download_save_nothing(self):
        import pyatspi

        # The script's download starts about 1.5 s after this click, without a gesture.
        click(self.node(pyatspi.ROLE_PUSH_BUTTON, "Start a script download"))
        harness.wait_until(lambda: self.requested("/app/files/scripted.txt"), 30,
                           message="the page's script never asked for its download")
        click(self.node(pyatspi.ROLE_LINK, "Save foreign"))
        # A barrier: a download the user asked for afterwards is saved and announced, so
        # the two before it have been decided.
        self.save_notes("notes.txt")
        self.program.barrier()
        self.assertEqual(self.saved(), ["notes.txt"])
        summaries = [n["summary"] for n in self.server.notifications()]
        # Only the one saved file had a banner: its progress, then its end.
        self.assertEqual(sorted({s for s in summaries if "ownload" in s}),
                         ["Downloaded \u2068notes.txt\u2069", "Downloading \u2068notes.txt\u2069"])

    def open_link_menu(self) -> list:
        """Right-clicks the menu's link and returns the menu's items once they show."""
        import subprocess

        import pyatspi

        link = self.node(pyatspi.ROLE_LINK, "Save from the menu")
        box = link.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2),
                        str(box.y + box.height // 2), "click", "3"], check=True, timeout=10)
        app = harness.application_node(self.program.pid)
        return harness.wait_until(
            lambda: [n for n in harness.walk(app) if n.getRoleName() == "menu item"
                     and n.getState().contains(pyatspi.STATE_SHOWING)] or None,
            15, 0.2, message="no context menu showed")

    def test_a_context_menu_closed_with_escape_gives_no_consent(self):
        from x11 import key

        self.open_link_menu()
        key("Escape")
        # The page's script clicks the link 1.5 s after the menu opened.
        harness.wait_until(lambda: self.requested("/app/files/menu.txt"), 30,
                           message="the page's script never asked for the link")
        # A barrier: a download the user asked for afterwards is saved and announced.
        self.save_notes("notes.txt")
        self.program.barrier()
        self.assertEqual(self.saved(), ["notes.txt"])

    def test_the_context_menus_download_item_saves_the_link(self):
        items = self.open_link_menu()
        save = next(n for n in items if n.name == "Download Linked File")
        save.queryAction().doAction(0)
        posted = self.server.notification(summary="Downloaded \u2068menu.txt\u2069", timeout=30)
        self.assertEqual((self.downloads / "menu.txt").read_text(), NOTES)
        self.assertEqual(posted["body"], "Click to open it.")


if __name__ == "__main__":
    unittest.main()
