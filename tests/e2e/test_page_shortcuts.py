"""The page's own editing shortcuts, end to end: while the web page has the focus, Ctrl+Z,
Ctrl+Shift+Z, Ctrl+X, Ctrl+C, Ctrl+V and Ctrl+A reach the page first, as in a browser, so
that a rich-text editor gets its own undo and select-all; a page that leaves them alone
still gets the editing commands, and the Edit menu's entries work when chosen."""

from __future__ import annotations

import unittest

import harness
from test_desktop_menus import choose
from x11 import click, focus_window, key, type_text, window_geometry

# A reply box whose page answers Ctrl+Z, Ctrl+Shift+Z and Ctrl+A itself (as a rich-text
# editor does), writing what it did into the box, and a plain box beside it.
EDITOR_PAGE = """<!doctype html><title>Editor</title>
<textarea id="own" aria-label="Own editor"></textarea>
<textarea id="plain" aria-label="Plain box"></textarea>
<script>
document.getElementById("own").addEventListener("keydown", (event) => {
  if (!event.ctrlKey) return;
  const name = event.key.toLowerCase();
  if (name !== "z" && name !== "a") return;
  event.preventDefault();
  event.target.value = "page " + (event.shiftKey ? "shift+" : "") + name;
});
</script>"""


class PageShortcuts(unittest.TestCase):
    def setUp(self):
        self.desk = harness.DeskServer(auto_sign_in=True).start()
        self.addCleanup(self.desk.close)
        self.desk.set_page("/app", EDITOR_PAGE)
        self.program = harness.RuvuProcess(service_url=self.desk.base_url).start()
        self.addCleanup(self.program.close)
        self.frame = harness.find_frame(process=self.program, timeout=30)
        focus_window(window_geometry(harness.APP_TITLE)["id"])

    def field(self, name):
        import pyatspi

        return harness.wait_until(
            lambda: next((n for n in harness.walk(self.frame)
                          if n.getRole() == pyatspi.ROLE_ENTRY and n.name == name), None),
            30, message=f"no field {name!r} on the page")

    def focus(self, field):
        import pyatspi

        def focused() -> bool:
            if field.getState().contains(pyatspi.STATE_FOCUSED):
                return True
            click(field)  # again: the page may still have been moving under the pointer
            return False

        harness.wait_until(focused, 10, 0.3, message="the field did not take the focus")

    def expect_text(self, field, text, after):
        harness.wait_until(lambda: harness.node_text(field) == text, 5,
                           message=f"after {after}: {harness.node_text(field)!r}")

    def test_a_page_that_answers_the_keys_itself_gets_them_first(self):
        own = self.field("Own editor")
        self.focus(own)
        type_text("hello")
        self.expect_text(own, "hello", "typing")
        for keys, answer in [("ctrl+z", "page z"), ("ctrl+shift+z", "page shift+z"),
                             ("ctrl+a", "page a")]:
            with self.subTest(keys=keys):
                key(keys)
                self.expect_text(own, answer, keys)

        # The Edit menu's entries still act on the page when chosen.
        type_text(" more")
        self.expect_text(own, "page a more", "typing")
        edit = self.menus()["Edit"]
        choose(edit, "Undo")
        harness.wait_until(lambda: harness.node_text(own) != "page a more", 5,
                           message="the menu's Undo did nothing")

    def test_a_page_that_leaves_the_keys_alone_gets_the_editing_commands(self):
        plain = self.field("Plain box")
        self.focus(plain)
        type_text("reply")
        self.expect_text(plain, "reply", "typing")
        steps = [("ctrl+a", "reply"), ("ctrl+x", ""), ("ctrl+v", "reply"), ("ctrl+v", "replyreply"),
                 ("ctrl+z", "reply")]
        for keys, expected in steps:
            with self.subTest(keys=keys):
                key(keys)
                self.expect_text(plain, expected, keys)

    def menus(self):
        menu_bar = next(n for n in harness.walk(self.frame) if n.getRoleName() == "menu bar")
        return {m.name: m for m in (menu_bar.getChildAtIndex(i)
                                    for i in range(menu_bar.childCount))}


if __name__ == "__main__":
    unittest.main()
