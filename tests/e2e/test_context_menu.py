"""The page's context menu and spell checking, end to end: a misspelt word in a text field
gets the engine's spelling suggestions in its right-click menu (the dictionary comes from
the user's locale, American English at the least); a link's menu offers opening it,
copying its address and saving it, but no new window; the page's own menu has no back,
forward, reload or inspect element."""

from __future__ import annotations

import subprocess
import unittest

import harness
from x11 import click, focus_window, key, type_text, window_geometry

PAGE = """<!doctype html><title>Reply</title>
<style>textarea { font: 40px sans-serif; width: 500px; height: 70px; }</style>
<p><textarea id="reply" aria-label="Reply" spellcheck="true"></textarea></p>
<p><a href="/app/conversations/7">Open conversation</a></p>
<p id="plain">Plain text of the page.</p>"""

DROPPED = ["Open Link in New Window", "Open Image in New Window", "Back", "Forward", "Reload",
           "Stop", "Inspect Element"]


class ContextMenu(unittest.TestCase):
    def setUp(self):
        self.desk = harness.DeskServer(auto_sign_in=True).start()
        self.addCleanup(self.desk.close)
        self.desk.set_page("/app", PAGE)
        self.program = harness.RuvuProcess(service_url=self.desk.base_url,
                                           extra_env={"LANG": "C.UTF-8", "LANGUAGE": None,
                                                      "LC_ALL": None}).start()
        self.addCleanup(self.program.close)
        self.frame = harness.find_frame(process=self.program, timeout=30)
        focus_window(window_geometry(harness.APP_TITLE)["id"])

    def right_click_at(self, x: int, y: int) -> None:
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "3"], check=True,
                       timeout=10)

    def extents(self, node):
        import pyatspi

        return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)

    def open_menu_items(self) -> list[str]:
        """The titles of the context menu's items once it shows."""
        import pyatspi

        app = harness.application_node(self.program.pid)

        def showing_items():
            names = [n.name for n in harness.walk(app)
                     if n.getRoleName() in ("menu item", "check menu item")
                     and n.getState().contains(pyatspi.STATE_SHOWING)
                     and not self.in_menu_bar(n)]
            return names or None

        return harness.wait_until(showing_items, 15, 0.2, message="no context menu showed")

    def in_menu_bar(self, node) -> bool:
        parent = node.parent
        while parent is not None:
            if parent.getRoleName() == "menu bar":
                return True
            parent = parent.parent
        return False

    def close_menu(self) -> None:
        key("Escape")

    def test_a_misspelt_word_gets_spelling_suggestions(self):
        import pyatspi

        reply = harness.wait_for_node(self.frame, pyatspi.ROLE_ENTRY, "Reply", timeout=30)
        click(reply)
        harness.wait_until(lambda: reply.getState().contains(pyatspi.STATE_FOCUSED), 10,
                           message="the reply box did not take the focus")
        type_text("recieve ")
        harness.wait_until(lambda: harness.node_text(reply) == "recieve ", 10,
                           message=f"typed {harness.node_text(reply)!r}")
        box = self.extents(reply)
        self.right_click_at(box.x + 40, box.y + box.height // 2)
        items = self.open_menu_items()
        self.close_menu()
        self.assertIn("receive", items)
        self.assertIn("Ignore Spelling", items)
        self.assertIn("Learn Spelling", items)
        for dropped in DROPPED:
            self.assertNotIn(dropped, items)

    def test_a_links_menu_offers_what_works_in_this_window(self):
        import pyatspi

        link = harness.wait_for_node(self.frame, pyatspi.ROLE_LINK, "Open conversation",
                                     timeout=30)
        box = self.extents(link)
        self.right_click_at(box.x + box.width // 2, box.y + box.height // 2)
        items = self.open_menu_items()
        self.close_menu()
        for kept in ("Open Link", "Copy Link Location", "Download Linked File"):
            self.assertIn(kept, items)
        for dropped in DROPPED:
            self.assertNotIn(dropped, items)

    def test_the_pages_own_menu_has_no_navigation_or_inspector(self):
        text = harness.wait_until(
            lambda: next((n for n in harness.walk(self.frame)
                          if harness.node_text(n).startswith("Plain text of the page")), None),
            30, message="no plain text on the page")
        box = self.extents(text)
        x, y = box.x + 20, box.y + box.height // 2
        # A selection, so that the menu has something to keep (Copy) beside what it drops.
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "--repeat", "3", "1"],
                       check=True, timeout=10)
        self.right_click_at(x, y)
        items = self.open_menu_items()
        self.close_menu()
        self.assertIn("Copy", items)
        for dropped in DROPPED:
            self.assertNotIn(dropped, items)


if __name__ == "__main__":
    unittest.main()
