"""A screen reader's walk through the program, over AT-SPI: every control of the header and
the menu bar has a name and a role to speak, the connection status is a status bar whose
changes arrive as accessible events, the header is walked by Tab, the connection dialog
opens by keyboard with its field named by its label, and Escape closes it. The menus carry
access keys: Alt and a letter opens a menu of the bar."""

from __future__ import annotations

import unittest

import harness
from notification_server import NotificationServer
from test_desktop_menus import find_dialog, showing_dialog
from x11 import focus_window, key, send_keys, window_geometry, windows_of

CONNECTED = "Connected · chats and tickets"
DIALOG = "Connect to your desk"
ADDRESS_LINE = "Your KELDAN Ruvu address: https://app.keldanruvu.com"
# The header's controls: (role, name, description); the two state lines are read by
# their text, with what they are as the description.
HEADER = [
    ("label", "KELDAN Ruvu", ""),
    ("status bar", CONNECTED, "Connection status"),
    ("label", "● Alerts + sound on", "Notification state"),
    ("push button", "Disable notifications", ""),
    ("push button", "Test alert", ""),
    # the gear's description is its tool tip
    ("push button", "Connection settings", "Connection settings"),
]


class AccessibleEvents:
    """Records AT-SPI events of some types from the program, read while the main context
    is pumped (the listener's callbacks run from it)."""

    def __init__(self, pid: int, *types: str) -> None:
        import gi

        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi, GLib

        self.GLib = GLib
        self.pid = pid
        self.seen: list[tuple[str, str, str]] = []  # (type, role of the source, its text)
        self.listener = Atspi.EventListener.new(self._heard)
        self.types = types
        for event_type in types:
            self.listener.register(event_type)

    def _heard(self, event) -> None:
        try:
            source = event.source
            if source.get_process_id() != self.pid:
                return
            role = source.get_role_name()
            try:
                text = source.get_text_iface()
                shown = text.get_text(0, text.get_character_count()) if text else source.get_name()
            except Exception:  # noqa: BLE001
                shown = source.get_name()
            self.seen.append((event.type, role, shown))
        except Exception:  # noqa: BLE001 (a source that went away)
            pass

    def wait_for(self, accept, timeout: float = 15.0, message: str = "") -> None:
        context = self.GLib.MainContext.default()

        def pumped() -> bool:
            while context.iteration(False):
                pass
            return any(accept(*seen) for seen in self.seen)

        harness.wait_until(pumped, timeout, 0.05, message or f"no such event: {self.seen}")

    def close(self) -> None:
        for event_type in self.types:
            self.listener.deregister(event_type)


class ScreenReaderWalk(unittest.TestCase):
    def setUp(self):
        self.server = NotificationServer().start_for(self)
        self.desk = harness.DeskServer(auto_sign_in=True).start_for(self)
        self.program = harness.RuvuProcess(service_url=self.desk.base_url,
                                           notifications_enabled=True).start_for(self)
        self.frame = harness.find_frame(process=self.program, timeout=30)
        harness.wait_for_label(self.frame, CONNECTED, 30, self.program)
        harness.wait_for_label(self.frame, "● Alerts + sound on", 30, self.program)

    def header(self):
        return self.frame.getChildAtIndex(0).getChildAtIndex(1)

    def focused(self) -> str:
        import pyatspi

        for node in harness.walk(self.frame):
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                return f"{node.getRoleName()}: {node.name}"
        return ""

    def test_every_control_has_a_name_and_a_role(self):
        header = self.header()
        read = [(n.getRoleName(), harness.node_text(n) if n.getRoleName() != "push button"
                 else n.name, n.description or "")
                for n in (header.getChildAtIndex(i) for i in range(header.childCount))
                if n.getRoleName() != "filler" and n.getRoleName() != "panel"]
        self.assertEqual(read, HEADER)

        menu_bar = next(n for n in harness.walk(self.frame) if n.getRoleName() == "menu bar")
        nameless = []
        for node in harness.walk(menu_bar):
            role = node.getRoleName()
            if role in ("menu", "menu item", "check menu item") and not node.name:
                nameless.append(role)
        self.assertEqual(nameless, [], "menu entries without a name")
        names = [n.name for n in harness.walk(menu_bar) if n.getRoleName() == "menu item"]
        self.assertNotIn("", names)
        self.assertFalse([n for n in names if "_" in n], "an access key's mark in a name")

    def test_the_keyboard_road_tab_through_the_header_into_the_dialog_and_escape(self):
        import pyatspi

        window = window_geometry(harness.APP_TITLE)["id"]
        switch = harness.find_node(self.header(), "push button", "Disable notifications")
        send_keys(window, "Escape")  # the window has the keyboard
        switch.queryComponent().grabFocus()
        harness.wait_until(lambda: self.focused() == "push button: Disable notifications", 10,
                           message="the switch never took the focus")
        for expected in ("Test alert", "Connection settings"):
            key("Tab")
            harness.wait_until(lambda e=expected: self.focused() == f"push button: {e}", 10,
                               message=f"Tab did not reach {expected}: {self.focused()}")

        # The gear, pressed by the keyboard, opens the dialog with the focus in its field.
        key("space")
        dialog = find_dialog(self.program, DIALOG)
        field = harness.wait_for_node(dialog, "text")
        self.assertEqual(field.name, ADDRESS_LINE)
        self.assertEqual(harness.node_text(field), self.desk.base_url)
        labels = field.getRelationSet()
        labelled_by = [r for r in labels if r.getRelationType() == pyatspi.RELATION_LABELLED_BY]
        self.assertTrue(labelled_by, "the field names no label")
        self.assertEqual(harness.node_text(labelled_by[0].getTarget(0)), ADDRESS_LINE)
        # Without a window manager on the test's display, the new window gets the keyboard
        # as a window manager would give it.
        dialog_window = next(w for w in windows_of(self.program.pid) if w != window)
        focus_window(dialog_window)
        harness.wait_until(lambda: field.getState().contains(pyatspi.STATE_FOCUSED), 10,
                           message="the field does not have the focus")

        settings = self.program.settings_text()
        key("Escape")
        harness.wait_until(lambda: showing_dialog(self.program, DIALOG) is None, 10,
                           message="Escape left the dialog open")
        self.program.barrier()
        self.assertEqual(self.program.settings_text(), settings, "Escape changed the settings")

    def test_alt_and_a_letter_opens_a_menu_of_the_bar(self):
        import pyatspi

        window = window_geometry(harness.APP_TITLE)["id"]
        menu_bar = next(n for n in harness.walk(self.frame) if n.getRoleName() == "menu bar")
        edit = harness.find_node(menu_bar, "menu", "Edit")
        undo = harness.find_node(edit, "menu item", "Undo")
        send_keys(window, "alt+e")
        harness.wait_until(lambda: undo.getState().contains(pyatspi.STATE_SHOWING), 10,
                           message="Alt+E did not open the Edit menu")
        key("Escape")
        harness.wait_until(lambda: not undo.getState().contains(pyatspi.STATE_SHOWING), 10,
                           message="Escape left the Edit menu open")

    def test_a_new_status_arrives_as_an_accessible_event_of_the_status_bar(self):
        events = AccessibleEvents(self.program.pid, "object:text-changed",
                                  "object:property-change:accessible-name")
        self.addCleanup(events.close)
        harness.press(harness.find_node(self.header(), "push button", "Test alert"))
        events.wait_for(lambda kind, role, text: role == "status bar"
                        and text == "Test alert in 3 seconds…",
                        message="the status bar's new text came with no event")


if __name__ == "__main__":
    unittest.main()
