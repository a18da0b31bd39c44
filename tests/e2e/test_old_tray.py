"""The tray item in an old-style system tray (XEmbed only, no StatusNotifier host):
Debian's trayer on the test's Xvfb, as on an X11 desktop whose panel knows no
StatusNotifierItem. The program's icon docks there with the item's look (the attention
look while chats are not arriving, the count drawn in), a left click brings the window up
and a right click opens the menu; a StatusNotifier watcher that appears takes the item
over, and the icon docks again when it goes.
"""

from __future__ import annotations

import unittest

import harness
from desktop_part import skip_unless_installed
from notification_server import NotificationServer
from status_notifier_watcher import StatusNotifierWatcher
from trayer import Trayer

CONNECTED = "Connected · chats and tickets"
APP_CLASS = "com.keldanruvu.Ruvu"


class BackgroundProcess(harness.RuvuProcess):
    """Started as at login: in the tray, the window hidden."""

    def command_line(self):
        return [self.binary, "--background"]


@skip_unless_installed(Trayer)
class OldStyleTray(unittest.TestCase):
    def setUp(self):
        self.tray = Trayer().start_for(self)
        self.server = NotificationServer().start_for(self)
        self.desk = harness.DeskServer(event_interval=0, auto_sign_in=True).start_for(self)
        # Signed out on the desk's side until a case lets the feed answer: the first look
        # is the attention look, whatever the program's speed.
        self.desk.set_feed_status(401)
        self.program = BackgroundProcess(service_url=self.desk.base_url,
                                         notifications_enabled=True).start_for(self)

    def docked(self, timeout: float = 30) -> dict:
        return harness.wait_until(lambda: self.program.ensure_running()
                                  and self.tray.icon_of(APP_CLASS), timeout, 0.2,
                                  f"the icon never docked: {self.tray.icons()}")

    def picture_settles(self, icon: dict, unlike: bytes | None = None,
                        like: bytes | None = None, timeout: float = 40) -> bytes:
        """The icon's picture once it holds still (two captures alike) and is unlike (or
        like) the given one."""
        last = [None]

        def shown():
            self.program.ensure_running()
            picture = self.tray.picture(icon["id"])
            settled, last[0] = picture == last[0], picture
            if not settled or not any(picture):
                return None
            if unlike is not None and picture == unlike:
                return None
            if like is not None and picture != like:
                return None
            return picture
        return harness.wait_until(shown, timeout, 0.3, "the icon's picture never changed")

    def checked(self, times: int, after: int = 0) -> int:
        """Returns, with their number, once the program's checks after the first `after`
        number `times`: with two, the first of them has been answered and taken in."""
        return harness.wait_until(lambda: self.program.ensure_running()
                                  and (n := len(self.desk.feed_requests())) >= after + times
                                  and n, 40, 0.2,
                                  f"the program never checked the desk {times} times")

    def test_the_icon_shows_the_look_the_count_and_a_left_click_brings_the_window_up(self):
        icon = self.docked()
        answered = self.checked(2)
        not_receiving = self.picture_settles(icon)
        # The feed answers, notifications allowed: the look turns from not receiving to
        # plain, and an event added after the next check is new to the program.
        self.desk.set_feed_status(None)
        self.checked(2, after=answered)
        connected = self.picture_settles(icon, unlike=not_receiving)
        # A new chat: its count is drawn into the icon.
        self.desk.add_event(kind="new_chat", customer="Guest 12", subject="Refund",
                            path="/app/conversations/31")
        self.server.wait_for("Notify", timeout=40)
        counted = self.picture_settles(icon, unlike=connected)
        self.assertNotEqual(counted, not_receiving)
        # A left click brings the window up as a second launch does: the count is seen.
        self.tray.click(icon["id"], 1)
        harness.find_frame(process=self.program, timeout=30)
        self.picture_settles(icon, like=connected)

    def test_a_right_click_opens_the_menu(self):
        icon = self.docked()
        self.tray.click(icon["id"], 3)
        app = harness.application_node(self.program.pid)
        harness.wait_for_node(app, "menu item", "Open KELDAN Ruvu", timeout=20)

    def test_a_watcher_takes_the_item_and_gives_it_back_when_it_goes(self):
        self.docked()
        watcher = StatusNotifierWatcher().start_for(self)
        item = watcher.wait_for("RegisterStatusNotifierItem", timeout=30)
        self.assertEqual(item["path"], "/StatusNotifierItem")
        harness.wait_until(lambda: self.tray.icon_of(APP_CLASS) is None, 30, 0.2,
                           f"the old icon stayed beside the item: {self.tray.icons()}")
        watcher.stop()
        self.docked()


if __name__ == "__main__":
    unittest.main()
