"""The program's menu bar: the application menu and the Edit menu, their entries and Ctrl
shortcuts, the dialogs they open, and the editing commands reaching the focused web page.
"""

from __future__ import annotations

import unittest

from harness import (APP_TITLE, DeskServer, RuvuProcess, application_node, find_frame, find_node,
                     label_texts, node_text, press, wait_until, walk)
from x11 import click, focus_window, key, point_at, send_keys, type_text, window_geometry

APPLICATION_MENU = [
    # (title, shortcut) in order; None for a separator. The fourth entry's title follows
    # the notification state, so only its place is fixed here.
    ("About KELDAN Ruvu", ""),
    None,
    ("Connection…", "<Primary>comma"),
    ("*", ""),
    ("Start at Login", ""),
    ("Keep New Chats on Screen", ""),
    ("Sounds", ""),
    None,
    ("Quit KELDAN Ruvu", "<Primary>q"),
]
EDIT_MENU = [
    ("Undo", "<Primary>z"),
    ("Cut", "<Primary>x"),
    ("Copy", "<Primary>c"),
    ("Paste", "<Primary>v"),
    ("Select All", "<Primary>a"),
]

VIEW_MENU = [
    ("Zoom In", "<Primary>plus"),
    ("Zoom Out", "<Primary>minus"),
    ("Actual Size", "<Primary>0"),
]


def shortcut(item) -> str:
    """The shortcut GTK shows for a menu item ("" for none)."""
    action = item.queryAction()
    binding = action.getKeyBinding(0) if action.nActions else ""
    return binding.split(";")[-1]


def menu_entries(menu) -> list:
    entries = []
    for i in range(menu.childCount):
        item = menu.getChildAtIndex(i)
        entries.append(None if item.getRoleName() == "separator" else (item.name, shortcut(item)))
    return entries


def choose(menu, title: str) -> None:
    """Opens the menu by a click on its title and clicks the entry once the open menu
    follows the pointer over it (the entry shows as selected)."""
    import pyatspi

    click(menu)
    item = find_node(menu, "menu item", title)

    def selected_under_the_pointer() -> bool:
        if not item.getState().contains(pyatspi.STATE_SHOWING):
            return False
        point_at(item)
        return item.getState().contains(pyatspi.STATE_SELECTED)

    wait_until(selected_under_the_pointer, 5, 0.05,
               message=f"the menu did not open on {title!r}")
    click(item)
    wait_until(lambda: not item.getState().contains(pyatspi.STATE_SHOWING), 5,
               message=f"the menu stayed open after {title!r}")


def showing_dialog(app_process: RuvuProcess, text: str):
    """The dialog of the program on screen that shows `text` in one of its labels, or None."""
    import pyatspi

    app_process.ensure_running()
    for window in application_node(app_process.pid):
        if window is not None and window.getRoleName() in ("alert", "dialog") and \
                window.getState().contains(pyatspi.STATE_SHOWING) and \
                text in label_texts(window):
            return window
    return None


def find_dialog(app_process: RuvuProcess, text: str, timeout: float = 10.0):
    return wait_until(lambda: showing_dialog(app_process, text), timeout, 0.2,
                      f"no dialog showing {text!r}")


class MenuBarTest(unittest.TestCase):
    def start(self, auto_sign_in: bool = True):
        desk = DeskServer(auto_sign_in=auto_sign_in).start()
        self.addCleanup(desk.close)
        app = RuvuProcess(service_url=desk.base_url).start()
        self.addCleanup(app.close)
        frame = find_frame(process=app, timeout=30)
        return desk, app, frame

    def menus(self, frame):
        menu_bar = next(n for n in walk(frame) if n.getRoleName() == "menu bar")
        return {m.name: m for m in (menu_bar.getChildAtIndex(i) for i in range(menu_bar.childCount))}

    def test_entries_and_shortcuts(self):
        _, _, frame = self.start()
        menus = self.menus(frame)
        self.assertEqual(list(menus), ["KELDAN Ruvu", "Edit", "View"])
        entries = menu_entries(menus["KELDAN Ruvu"])
        self.assertEqual(len(entries), len(APPLICATION_MENU), entries)
        for place, (got, expected) in enumerate(zip(entries, APPLICATION_MENU)):
            with self.subTest(place=place, expected=expected):
                if expected is None or expected[0] == "*":
                    self.assertEqual(got is None, expected is None, entries)
                    if expected is not None:
                        self.assertEqual(got[1], expected[1])
                else:
                    self.assertEqual(got, expected)
        self.assertEqual(menu_entries(menus["Edit"]), EDIT_MENU)
        self.assertEqual(menu_entries(menus["View"]), VIEW_MENU)

    def test_ctrl_comma_opens_the_connection_dialog_and_ctrl_q_quits(self):
        desk, app, frame = self.start()
        window = window_geometry(APP_TITLE)["id"]
        send_keys(window, "ctrl+comma")
        dialog = find_dialog(app, "Connect to your desk")
        field = next(n for n in walk(dialog) if n.getRoleName() == "text")
        self.assertEqual(node_text(field).strip(), desk.base_url)
        press(find_node(dialog, "push button", "Cancel"))
        wait_until(lambda: showing_dialog(app, "Connect to your desk") is None, 10)
        app.ensure_running()

        send_keys(window, "ctrl+q")
        self.assertEqual(app.wait_exit(15), 0)

    def test_about_shows_one_ok_button(self):
        _, app, frame = self.start()
        choose(self.menus(frame)["KELDAN Ruvu"], "About KELDAN Ruvu")
        dialog = find_dialog(app, "KELDAN Ruvu")
        self.assertTrue(any("Version 0.1.5" in t for t in label_texts(dialog)), label_texts(dialog))
        buttons = [n.name for n in walk(dialog) if n.getRoleName() == "push button"]
        self.assertEqual(buttons, ["OK"])
        press(find_node(dialog, "push button", "OK"))
        wait_until(lambda: showing_dialog(app, "KELDAN Ruvu") is None, 10)
        app.ensure_running()

    def test_editing_commands_act_on_the_focused_page_field(self):
        import pyatspi

        _, app, frame = self.start(auto_sign_in=False)
        email = wait_until(lambda: next((n for n in walk(frame)
                                         if n.getRole() == pyatspi.ROLE_ENTRY and n.name == "Email"),
                                        None), 30, message="no Email field on the sign-in page")
        focus_window(window_geometry(APP_TITLE)["id"])

        def focused() -> bool:
            if email.getState().contains(pyatspi.STATE_FOCUSED):
                return True
            click(email)  # again: the page may still have been moving under the pointer
            return False

        wait_until(focused, 10, 0.3, message="the Email field did not take the focus")
        type_text("agent@desk.example")
        wait_until(lambda: node_text(email) == "agent@desk.example", 10,
                   message="typing did not reach the field")

        edit = self.menus(frame)["Edit"]

        def field() -> tuple[str, bool]:
            """The field's text, and whether all of it is selected."""
            text = email.queryText()
            whole = text.getNSelections() == 1 and \
                tuple(text.getSelection(0)) == (0, text.characterCount) and text.characterCount > 0
            return node_text(email), whole

        steps = [
            # (menu entry or Ctrl shortcut, the field's text afterwards, all of it selected)
            ("Select All", "agent@desk.example", True),
            ("Cut", "", False),
            ("Paste", "agent@desk.example", False),
            ("Paste", "agent@desk.exampleagent@desk.example", False),
            ("Undo", "agent@desk.example", False),
            ("ctrl+a", "agent@desk.example", True),
            ("ctrl+x", "", False),
            ("ctrl+v", "agent@desk.example", False),
        ]
        for step, expected, selected in steps:
            with self.subTest(step=step):
                if step.startswith("ctrl+"):
                    key(step)
                else:
                    choose(edit, step)
                wait_until(lambda: field() == (expected, selected), 20,
                           message=f"after {step}: {field()!r}")


if __name__ == "__main__":
    unittest.main()
