"""The tray item as the agent sees it on two real desktops' trays: the Status Tray of Xfce's
panel (xfce4-panel, the StatusNotifier host of Xfce) on the test's Xvfb, and waybar's tray
on a headless sway, with the program a Wayland client there. What the tray draws is read
as pixels (tray_hosts.py); what the item tells it in words is read from the item's
properties as the tray reads them.

  1. the pictures themselves: an icon drawn where the tray draws its items, the program's
     there too, the same pixels for the same state, the empty tray once the program ended;
  2. a count of unseen notifications is drawn on the image (1 and 2 differ from each other
     and from none) and said in the title and tool tip; bringing the window forward from
     the tray menu clears it, and the plain image's pixels return;
  3. signed out (the feed answers 401 and the desk no longer signs the page in again) the
     tray draws the program's attention icon and the item says why; connected it draws the
     plain icon (the pixels of an item of the test's own showing that icon) and the item
     publishes no attention icon;
  4. a count kept while signed out is drawn on the attention look, unlike either alone.

A class's tests share its desktop and the stand-ins the program talks to (a notification
server, a launcher listener, a login manager on a bus standing in for the system bus,
whose wake makes the program check the desk at once); each test has a desk and a program
of its own, started as at login (no window shown). A machine without a desktop's packages
skips its class, naming them.
"""

from __future__ import annotations

import unittest

import harness
import sway
import tray_hosts
import xfce
from desktop_part import name_owner, skip_unless_installed
from launcher_listener import LauncherListener
from login_manager import LoginManager
from notification_server import NotificationServer
from reference_item import ReferenceItem
from test_tray_item import entry_id
from tray_hosts import Picture
from tray_signals import TraySignals

CONNECTED = "Connected · chats and tickets"
SIGN_IN = "Sign in to receive chats and tickets"
NOT_RECEIVING = f"Not receiving chats · {SIGN_IN}"
ICON = "keldan-ruvu"
ATTENTION_ICON = "keldan-ruvu-attention"
OPEN_ENTRY = "Open KELDAN Ruvu"


def unseen(count: int, words: str) -> str:
    """The item's words with a count of unseen notifications before them."""
    return f"{count} unseen · {words}"


class BackgroundProgram(harness.RuvuProcess):
    """The program started as the desktop starts it at login: no window shown."""

    def command_line(self):
        return [self.binary, "--background"]


class TrayOnDesktop:
    """The tests of one desktop's tray: a mixin for a unittest.TestCase whose
    start_desktop() starts that desktop's parts for the class and returns its tray."""

    @classmethod
    def start_desktop(cls) -> tray_hosts.TrayHost:
        raise NotImplementedError

    @classmethod
    def program_env(cls) -> dict:
        """What the program needs to run on that desktop."""
        return {}

    @classmethod
    def started(cls, process):
        process.start()
        cls.addClassCleanup(process.close)
        return process

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.tray = cls.start_desktop()
        cls.system_bus = cls.started(harness.PrivateBus())
        cls.logind = cls.started(LoginManager(cls.system_bus.address))
        cls.server = cls.started(NotificationServer())
        cls.badges = cls.started(LauncherListener())
        cls.signals = cls.started(TraySignals())
        cls.empty = cls.tray.steady_picture()
        # What this tray draws for the program's two icons, each shown by name by an item
        # of the test's own alone in the tray, where the program's item will be drawn.
        cls.drawn_icon = {name: cls.drawn_alone(name) for name in (ICON, ATTENTION_ICON)}

    @classmethod
    def drawn_alone(cls, icon_name: str) -> Picture:
        item = cls.started(ReferenceItem(icon_name, tray_hosts.icon_folder()))
        drawn = cls.tray.wait_for_picture(lambda p: p != cls.empty,
                                          f"an item showing {icon_name} was never drawn")
        item.close()
        cls.tray.wait_for_picture(lambda p: p == cls.empty,
                                  f"the item showing {icon_name} stayed in the tray")
        return drawn

    def setUp(self):
        self.tray.wait_for_picture(lambda p: p == self.empty,
                                   "the tray still shows the item of an earlier test")
        self.desk = harness.DeskServer(auto_sign_in=True).start_for(self)
        self.program = BackgroundProgram(
            service_url=self.desk.base_url, notifications_enabled=True,
            extra_env={"DBUS_SYSTEM_BUS_ADDRESS": self.system_bus.address,
                       **self.program_env()}).start_for(self)
        self.item = tray_hosts.item_of(self.program)
        self.item_owner = (self.item.sender if self.item.sender.startswith(":")
                           else name_owner(self.item.sender))
        self.unseen = 0
        self.page_signed_in = False
        self.see(CONNECTED)

    # what the test does

    def wake_until(self, done, message: str, timeout: float = 60.0) -> None:
        """Wakes the program (as after sleep: it checks the desk at once) until `done()`.
        Only once the desk's page has been signed in: before, a wake has the program load
        the page anew."""
        def check():
            self.program.ensure_running()
            if done():
                return True
            self.page_signed_in = self.page_signed_in or any(
                r["signed_in"] for r in self.desk.requests())
            if self.page_signed_in:
                self.logind.prepare_for_sleep(False)
            return False
        try:
            harness.wait_until(check, timeout, 0.5, message)
        except AssertionError as failure:
            raise AssertionError(f"{failure}; the tray menu's first line is "
                                 f"{self.status_line()!r}, the item's status "
                                 f"{self.item.properties().get('Status')!r}; the program's "
                                 f"standard error ends:\n{self.program.stderr_text()[-1500:]}"
                                 ) from None

    def status_line(self) -> str | None:
        return self.item.menu()[0][1].get("label")

    def see(self, line: str) -> None:
        """Waits until the tray menu's first line says `line`, with the item's status that
        goes with it."""
        status = "Active" if line == CONNECTED else "NeedsAttention"
        self.wake_until(lambda: (self.status_line(), self.item.properties()["Status"])
                        == (line, status), f"the tray never said {line!r} ({status})")

    def sign_out(self) -> None:
        """The session ends on the desk's side: the feed answers 401, and the desk no longer
        signs the page in by itself."""
        self.desk.set_config(auto_sign_in=False)
        self.desk.set_feed_status(401)
        self.see(SIGN_IN)

    def sign_in_again(self) -> None:
        self.desk.set_config(auto_sign_in=True)
        self.desk.set_feed_status(None)
        self.see(CONNECTED)

    def new_chat(self) -> None:
        """A new chat on the desk, notified and counted: the launcher's badge shows one
        more."""
        self.unseen += 1
        number = self.unseen
        notified, counted = self.server.mark(), self.badges.mark()
        self.desk.add_event(kind="new_chat", customer=f"Guest {number}", subject="Refund",
                            business="Northwind Outfitters", path=f"/app/conversations/{number}")
        self.wake_until(lambda: self.server.events(
            "Notify", after=notified, summary=lambda s: s.startswith("New chat")),
            f"new chat {number} was never notified")
        self.badges.wait_for("Update", after=counted,
                             properties=lambda p: p.get("count") == number
                             and p.get("count-visible"))

    def bring_the_window_forward(self) -> None:
        """Open in the tray menu, clicked as the host sends it; the count is seen then (the
        launcher's badge goes)."""
        counted = self.badges.mark()
        self.item.click(entry_id(self.item.menu(), label=OPEN_ENTRY))
        self.badges.wait_for("Update", after=counted,
                             properties=lambda p: not p.get("count-visible"))
        self.unseen = 0

    # what the tray draws

    def picture_like(self, expected: Picture, state: str, which: str) -> Picture:
        return self.tray.wait_for_picture(
            lambda p: p == expected, f"{state}, the tray never drew the image {which}",
            describe=lambda p: p.describe(expected))

    def picture_unlike(self, state: str, others: dict[str, Picture]) -> Picture:
        """The tray's picture once it differs from each of `others` (by what they show)."""
        names = " or ".join(others)
        return self.tray.wait_for_picture(
            lambda p: all(p != other for other in others.values()),
            f"{state}, the tray drew nothing but the image {names}",
            describe=lambda p: "; ".join(f"against {name}: {p.describe(other)}"
                                         for name, other in others.items()))

    # what the item tells the tray

    def said(self) -> dict:
        props = self.item.properties()
        tip = props.get("ToolTip")
        return {"Title": props.get("Title"), "ToolTip": (tip[2], tip[3]) if tip else None}

    def see_words(self, words: str, told_since: int | None = None) -> None:
        """The item's title and its tool tip's description say `words`, under the tool
        tip's title, the program's name: what both trays show when the item is pointed at
        (in bold, the title; the description below). With `told_since` (a mark of the
        signals), the item has also told the trays since then that both changed: they
        read them anew only then."""
        expected = {"Title": words, "ToolTip": (harness.APP_TITLE, words)}
        harness.wait_until(lambda: self.said() == expected, 15, 0.1,
                           f"the item never said {expected}; it says {self.said()}")
        if told_since is None:
            return
        for signal in ("NewTitle", "NewToolTip"):
            try:
                self.signals.wait_for(signal, after=told_since, timeout=15,
                                      sender=self.item_owner, path=self.item.path)
            except AssertionError:
                sent = [e["event"] for e in self.signals.events(after=told_since,
                                                                sender=self.item_owner)]
                raise AssertionError(f"the item said {words!r} without sending {signal}, "
                                     f"which a tray waits for to read it anew; it sent "
                                     f"{sent}") from None

    def published(self) -> dict:
        props = self.item.properties()
        return {key: props.get(key) for key in ("Status", "IconName", "AttentionIconName")}

    def see_published(self, receiving: bool) -> None:
        """The item's status and icons for the state and the count now: the plain or the
        attention icon by name without a count, a pixmap alone with one, and an attention
        icon by name only while chats do not arrive. With a count, not even then: a tray
        that prefers the attention icon (Xfce's) would draw it in the count's place."""
        count = self.unseen
        expected = {"Status": "Active" if receiving else "NeedsAttention",
                    "IconName": "" if count else ICON if receiving else ATTENTION_ICON,
                    "AttentionIconName": "" if receiving or count else ATTENTION_ICON}
        harness.wait_until(lambda: self.published() == expected, 15, 0.1,
                           f"with {count} unseen, {'' if receiving else 'not '}receiving, the "
                           f"item never published {expected}; it publishes {self.published()}")
        if count:
            pixmaps = self.item.properties().get("IconPixmap") or []
            self.assertTrue(pixmaps, f"{count} unseen with neither an icon name nor a pixmap")
            for width, height, data in pixmaps:
                self.assertEqual(len(data), width * height * 4,
                                 f"a {width}x{height} pixmap of {len(data)} bytes")

    # the tests

    def assert_in_place(self, picture: Picture, place: tuple, what: str) -> None:
        """The picture differs from the empty tray in about the box `place`: the same item's
        place in the tray, give or take a few pixels of a different outline."""
        box = picture.changed_box(self.empty)
        self.assertIsNotNone(box, f"{what} was not drawn")
        self.assertLessEqual(max(abs(a - b) for a, b in zip(box, place)), 4,
                             f"{what} drawn at {box}, the icon at {place}")

    def test_the_pictures_show_the_item_where_the_tray_draws_it_and_the_same_each_time(self):
        plain, attention = self.drawn_icon[ICON], self.drawn_icon[ATTENTION_ICON]
        place = plain.changed_box(self.empty)
        _, _, width, height = place
        self.assertTrue(12 <= width <= plain.height and 12 <= height <= plain.height,
                        f"not an icon: {plain.describe(self.empty)}")
        self.assertNotEqual(attention, plain, "the attention icon was drawn as the plain one")
        self.assert_in_place(attention, place, "the attention icon")

        # The program's item is drawn in the same place, and the same again for the same
        # state after a round trip to the program.
        shown = self.tray.steady_picture()
        self.assert_in_place(shown, place, "the program's item")
        self.program.barrier()
        self.assertEqual(self.tray.steady_picture(), shown)

        self.program.stop()
        self.tray.wait_for_picture(lambda p: p == self.empty,
                                   "the program's item stayed after the program ended",
                                   describe=lambda p: p.describe(self.empty))

    def test_a_count_is_drawn_on_the_image_and_goes_when_the_window_comes_forward(self):
        plain = self.tray.steady_picture()
        self.new_chat()
        one = self.picture_unlike("with 1 unseen", {"with none": plain})
        self.new_chat()
        self.picture_unlike("with 2 unseen", {"with none": plain, "with 1 unseen": one})
        self.bring_the_window_forward()
        self.picture_like(plain, "with the count seen", "drawn with none")

    def test_a_count_is_said_in_the_title_and_tool_tip_until_it_is_seen(self):
        self.see_words(CONNECTED)
        self.see_published(receiving=True)
        for count in (1, 2):
            told = self.signals.mark()
            self.new_chat()
            self.see_words(unseen(count, CONNECTED), told_since=told)
            self.see_published(receiving=True)
        told = self.signals.mark()
        self.bring_the_window_forward()
        self.see_words(CONNECTED, told_since=told)
        self.see_published(receiving=True)

    def test_signed_out_draws_the_attention_icon_and_connected_the_plain_one(self):
        plain = self.picture_like(self.drawn_icon[ICON], "connected", "of the program's icon")
        self.sign_out()
        self.picture_like(self.drawn_icon[ATTENTION_ICON], "signed out",
                          "of the program's attention icon")
        self.sign_in_again()
        self.picture_like(plain, "connected again", "drawn before the sign-out")

    def test_signed_out_is_said_and_only_then_an_attention_icon_is_published(self):
        self.see_published(receiving=True)
        self.see_words(CONNECTED)
        told = self.signals.mark()
        self.sign_out()
        self.see_published(receiving=False)
        self.see_words(NOT_RECEIVING, told_since=told)
        told = self.signals.mark()
        self.sign_in_again()
        self.see_published(receiving=True)
        self.see_words(CONNECTED, told_since=told)

    def test_a_count_kept_while_signed_out_is_drawn_on_the_attention_look(self):
        plain = self.tray.steady_picture()
        self.new_chat()
        one = self.picture_unlike("with 1 unseen", {"with none": plain})
        self.sign_out()
        self.picture_unlike("signed out with 1 unseen",
                            {"connected with 1 unseen": one, "connected with none": plain,
                             "signed out with none": self.drawn_icon[ATTENTION_ICON]})
        self.see_published(receiving=False)
        self.see_words(unseen(1, NOT_RECEIVING))
        self.sign_in_again()
        self.picture_like(one, "connected again with 1 unseen", "drawn with 1 before the sign-out")
        self.see_published(receiving=True)
        self.see_words(unseen(1, CONNECTED))
        self.bring_the_window_forward()
        self.picture_like(plain, "with the count seen", "drawn with none")


@skip_unless_installed(xfce.Xfconfd, xfce.Xfwm4, xfce.XfcePanel, tray_hosts.XfceTray)
class OnXfcePanel(TrayOnDesktop, unittest.TestCase):
    @classmethod
    def start_desktop(cls):
        cls.started(xfce.Xfconfd())
        cls.started(xfce.Xfwm4())
        return tray_hosts.XfceTray(cls.started(xfce.XfcePanel()))


@skip_unless_installed(sway.Sway, sway.Waybar, tray_hosts.WaybarTray)
class OnWaybar(TrayOnDesktop, unittest.TestCase):
    @classmethod
    def start_desktop(cls):
        cls.compositor = cls.started(sway.Sway())
        return tray_hosts.WaybarTray(cls.compositor, cls.started(sway.Waybar(cls.compositor)))

    @classmethod
    def program_env(cls):
        # On sway the agent's programs are Wayland clients.
        return {**cls.compositor.client_environment(), "GDK_BACKEND": "wayland",
                "DISPLAY": None}


if __name__ == "__main__":
    unittest.main()
