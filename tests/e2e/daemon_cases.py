"""What every Do Not Disturb case of a real daemon checks (test_daemon_do_not_disturb.py):
the program signed in to the demo desk with notifications on, a StatusNotifierWatcher
stand-in for its tray item, and the header and the tray menu's first line read before and
after the daemon's own switch is flipped."""

from __future__ import annotations

import harness
from status_notifier_watcher import StatusNotifierWatcher
from test_tray_item import TrayClient

CONNECTED = "Connected · chats and tickets"
ALERTS_ON = ("● Alerts + sound on", "● Alerts on · sound off")
DO_NOT_DISTURB = "● Do Not Disturb · banners held by the desktop"


class HeaderAndTray:
    """A mixin for a unittest.TestCase whose start_daemon() starts the daemon (it owns the
    server's name when it returns) and whose switch(on) flips its switch."""

    def start_daemon(self) -> None:
        raise NotImplementedError

    def switch(self, on: bool) -> None:
        raise NotImplementedError

    def setUp(self) -> None:
        self.start_daemon()
        self.watcher = StatusNotifierWatcher().start_for(self)
        self.desk = harness.DeskServer(event_interval=0, auto_sign_in=True).start_for(self)
        self.program = harness.RuvuProcess(service_url=self.desk.base_url,
                                           notifications_enabled=True).start_for(self)
        self.frame = harness.find_frame(process=self.program, timeout=30)
        item = self.watcher.wait_for("RegisterStatusNotifierItem", timeout=30)
        self.tray = TrayClient(item["sender"], item["path"])

    def first_menu_line(self) -> str | None:
        return self.tray.menu()[0][1].get("label")

    def header_state(self) -> str | None:
        """The notification state the header shows."""
        texts = harness.label_texts(self.frame)
        shown = [t for t in texts if t == DO_NOT_DISTURB or t in ALERTS_ON]
        return shown[0] if shown else None

    def see(self, on: bool, timeout: float = 30) -> None:
        """Waits until the header and the tray say Do Not Disturb (on) or the usual."""
        def looks_right():
            self.program.ensure_running()
            header, tray = self.header_state(), self.first_menu_line()
            if on:
                return header == DO_NOT_DISTURB and tray == DO_NOT_DISTURB
            return header in ALERTS_ON and tray == CONNECTED
        try:
            harness.wait_until(looks_right, timeout, 0.2,
                               f"Do Not Disturb never read {'on' if on else 'off'}")
        except AssertionError as failure:
            raise AssertionError(
                f"{failure}; the header shows {self.header_state()!r}, the tray's first line "
                f"{self.first_menu_line()!r}; the program's standard error ends:\n"
                f"{self.program.stderr_text()[-1500:]}") from None

    def flip_and_see(self) -> None:
        harness.wait_for_label(self.frame, CONNECTED, 30, self.program)
        self.see(on=False)
        self.switch(True)
        self.see(on=True)
        self.switch(False)
        self.see(on=False)
