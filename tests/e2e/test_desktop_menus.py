"""The program's menu bar: the application menu and the Edit menu, their entries and Ctrl
shortcuts, the dialogs they open, and the editing commands reaching the focused web page.
"""

from __future__ import annotations

import subprocess
import time
import unittest

from harness import (APP_TITLE, DeskServer, RuvuProcess, find_by_role_and_name, find_frame,
                     label_texts, node_text, press, send_keys, wait_until, walk,
                     window_geometry)
from probe_support import focus_window

APPLICATION_MENU = [
    # (title, shortcut) in order; None for a separator. The fourth entry's title follows
    # the notification state, so only its place is fixed here.
    ("About KELDAN Ruvu", ""),
    None,
    ("Connection…", "<Primary>comma"),
    ("*", ""),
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


def click(node) -> None:
    """A real mouse click in the middle of the node."""
    import pyatspi

    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2),
                    str(box.y + box.height // 2), "click", "1"], check=True, timeout=10)


def choose(menu, title: str) -> None:
    """Opens the menu by a click on its title and clicks the entry."""
    import pyatspi

    click(menu)
    item = find_by_role_and_name(menu, "menu item", title)
    wait_until(lambda: item.getState().contains(pyatspi.STATE_SHOWING), 5,
               message=f"the menu did not open on {title!r}")
    time.sleep(0.2)
    click(item)


def find_dialog(app_process: RuvuProcess, text: str, timeout: float = 10.0):
    """The dialog of the program that shows `text` in one of its labels."""
    import pyatspi

    def search():
        app_process.ensure_running()
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app is None or app.get_process_id() != app_process.pid:
                    continue
            except Exception:  # noqa: BLE001
                continue
            for window in app:
                if window is not None and window.getRoleName() in ("alert", "dialog") and \
                        window.getState().contains(pyatspi.STATE_SHOWING) and \
                        text in label_texts(window):
                    return window
        return None

    return wait_until(search, timeout, 0.2, f"no dialog showing {text!r}")


def dialog_gone(app_process: RuvuProcess, text: str) -> bool:
    try:
        find_dialog(app_process, text, timeout=0.5)
        return False
    except AssertionError:
        return True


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
        self.assertEqual(list(menus), ["KELDAN Ruvu", "Edit"])
        entries = menu_entries(menus["KELDAN Ruvu"])
        self.assertEqual(len(entries), len(APPLICATION_MENU))
        for got, expected in zip(entries, APPLICATION_MENU):
            if expected is None or expected[0] == "*":
                self.assertEqual(got is None, expected is None, entries)
                if expected is not None:
                    self.assertEqual(got[1], expected[1])
            else:
                self.assertEqual(got, expected)
        self.assertEqual(menu_entries(menus["Edit"]), EDIT_MENU)

    def test_ctrl_comma_opens_the_connection_dialog_and_ctrl_q_quits(self):
        desk, app, frame = self.start()
        window = window_geometry(APP_TITLE)["id"]
        send_keys(window, "ctrl+comma")
        dialog = find_dialog(app, "Connect to your desk")
        field = next(n for n in walk(dialog) if n.getRoleName() == "text")
        self.assertEqual(node_text(field).strip(), desk.base_url)
        press(find_by_role_and_name(dialog, "push button", "Cancel"))
        wait_until(lambda: dialog_gone(app, "Connect to your desk"), 10)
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
        press(find_by_role_and_name(dialog, "push button", "OK"))
        wait_until(lambda: dialog_gone(app, "KELDAN Ruvu"), 10)
        app.ensure_running()

    def test_editing_commands_act_on_the_focused_page_field(self):
        import pyatspi

        _, app, frame = self.start(auto_sign_in=False)
        email = wait_until(lambda: next((n for n in walk(frame)
                                         if n.getRole() == pyatspi.ROLE_ENTRY and n.name == "Email"),
                                        None), 30, message="no Email field on the sign-in page")
        focus_window(window_geometry(APP_TITLE)["id"])

        def focused() -> bool:
            if not email.getState().contains(pyatspi.STATE_FOCUSED):
                click(email)  # the page may still have been moving under the pointer
                time.sleep(0.3)
            return email.getState().contains(pyatspi.STATE_FOCUSED)

        wait_until(focused, 10, 0.5, message="the Email field did not take the focus")
        subprocess.run(["xdotool", "type", "--delay", "20", "agent@desk.example"], check=True,
                       timeout=20)
        wait_until(lambda: node_text(email) == "agent@desk.example", 10,
                   message="typing did not reach the field")

        edit = self.menus(frame)["Edit"]

        steps = [
            # (menu entry or Ctrl shortcut, the field's text afterwards)
            ("Select All", "agent@desk.example"),
            ("Cut", ""),
            ("Paste", "agent@desk.example"),
            ("Paste", "agent@desk.exampleagent@desk.example"),
            ("Undo", "agent@desk.example"),
            ("ctrl+a", "agent@desk.example"),
            ("ctrl+x", ""),
            ("ctrl+v", "agent@desk.example"),
        ]
        for step, expected in steps:
            with self.subTest(step=step):
                if step.startswith("ctrl+"):
                    subprocess.run(["xdotool", "key", step], check=True, timeout=10)
                else:
                    choose(edit, step)
                wait_until(lambda: node_text(email) == expected, 5,
                           message=f"after {step}: {node_text(email)!r}")


if __name__ == "__main__":
    unittest.main()
