"""The program inside Debian's real GNOME Shell (headless on Wayland, gnome_shell.py), as
an agent on stock GNOME has it, and with the AppIndicator extension:

  1. a click on the banner of a new chat while another application's window is in front
     (or with the window minimised) brings the window forward on the conversation, though
     GNOME 43 hands the click no activation token;
  2. with no tray (stock GNOME), closing the window minimises it: it stays in the
     window switcher's list and comes back from there;
  3. the window's title carries the unseen count and drops it when the badge clears (the
     program activated as a launcher does, or the agent switching to the window);
  4. under the AppIndicator extension the tray item shows the attention icon while
     signed out (the feed answers 401), and the plain icon while connected;
  5. a new chat posted through the shell's service plays the event sound once, on a real
     sound server (sound_server.py), and none while the shell's banners are off.
"""

from __future__ import annotations

import unittest

import gnome_shell
import harness
import sound_server
from sound_server import SoundServer

CONNECTED = "Connected · chats and tickets"
TITLE = harness.APP_TITLE


class InsideGnomeShell(unittest.TestCase):
    appindicator = False

    def setUp(self):
        self.session = gnome_shell.start_session(self, appindicator=self.appindicator)
        self.before_program()
        self.desk = harness.DeskServer(auto_sign_in=True).start_for(self)
        self.program = self.session.run_program(self.desk.base_url, extra_env=self.program_env())
        harness.wait_until(lambda: self.program.ensure_running() and self.session.window(TITLE),
                           60, message="the program's window never showed in the shell")
        self.follow_the_desk()

    def before_program(self) -> None:
        """What a case sets up in the session before the program starts."""

    def program_env(self) -> dict:
        return {}

    def follow_the_desk(self) -> None:
        """Returns once a signed-in check was answered and a later one asked for."""
        harness.wait_until(lambda: self.program.ensure_running()
                           and self.desk.feed_requests(signed_in=True), 60,
                           message="no signed-in check")
        count = len(self.desk.feed_requests(signed_in=True))

        def another():
            self.program.ensure_running()
            if len(self.desk.feed_requests(signed_in=True)) > count:
                return True
            self.session.wake_program()
            return False

        harness.wait_until(another, 30, 0.5, "no check after the first")

    def new_chat(self, number: int, customer: str = "Guest 12") -> dict:
        event = self.desk.add_event(kind="new_chat", customer=customer, subject="Refund",
                                    business="Northwind Outfitters",
                                    path=f"/app/conversations/{number}")
        self.session.wake_program()
        return event

    def program_window(self) -> dict | None:
        """The program's window in the shell's list, with or without a count in its title."""
        return next((w for w in self.session.windows() if (w["title"] or "").endswith(TITLE)),
                    None)

    def program_frame(self) -> list[int]:
        """The program window's frame: x, y, width, height."""
        return self.session.eval(f"""
            (() => {{
              const r = global.display.get_tab_list(Meta.TabList.NORMAL_ALL, null)
                .find(w => w.get_title().endsWith({TITLE!r})).get_frame_rect();
              return [r.x, r.y, r.width, r.height];
            }})()""")

    def close_program_window(self) -> None:
        """The window's close button, as the shell's title bar sends it."""
        self.session.eval(f"""
            global.display.get_tab_list(Meta.TabList.NORMAL_ALL, null)
              .find(w => w.get_title().endsWith({TITLE!r})).delete(global.get_current_time());
            true""")

    def program_barrier(self) -> None:
        """A round trip to the program: it has handled all that reached it before."""
        self.session.call(harness.APP_ID, harness.APP_PATH, "org.gtk.Actions", "DescribeAll")

    def opened(self, path: str, after: int, timeout: float = 60) -> None:
        harness.wait_until(lambda: any(r["path"] == path for r in self.desk.requests()[after:]),
                           timeout, message=f"{path} was never loaded")


@gnome_shell.skip_unless_available()
class StockGnome(InsideGnomeShell):
    def test_a_banner_click_brings_the_window_forward_on_the_conversation(self):
        # GNOME Shell 43 hands the click only desktop-startup-id "_TIME0", no activation
        # token; the window, behind another application's, comes forward all the same.
        self.session.other_window("Another application")
        self.session.dismiss_notifications()
        size = self.program_frame()
        loads = len(self.desk.requests())
        self.new_chat(4711)
        self.session.click_banner("New chat")
        self.opened("/app/conversations/4711", loads)
        harness.wait_until(lambda: self.session.focus_title() == TITLE, 30,
                           message=f"the window stayed behind: {self.session.windows()}")
        self.assertEqual(self.session.windows()[0]["title"], TITLE, "not first in Alt+Tab")
        self.assertEqual(self.program_frame()[2:], size[2:], "the window changed its size")
        # Not left behind as wanting attention, so the shell posts no "is ready" notice.
        self.assertFalse(self.program_window()["attention"], self.session.windows())
        self.assertEqual([n for n in self.session.notifications()
                          if "is ready" in (n["body"] or "")], [])

    def test_a_banner_click_brings_a_closed_window_back_from_the_minimised(self):
        self.close_program_window()
        harness.wait_until(lambda: (self.program_window() or {}).get("minimized"), 30,
                           message=f"closing did not minimise: {self.session.windows()}")
        self.session.other_window("Another application")
        self.session.dismiss_notifications()
        loads = len(self.desk.requests())
        self.new_chat(4712)
        self.session.click_banner("New chat")
        self.opened("/app/conversations/4712", loads)
        harness.wait_until(lambda: self.session.focus_title() == TITLE, 30,
                           message=f"the window stayed minimised: {self.session.windows()}")
        self.assertFalse(self.program_window()["minimized"])

    def test_closing_without_a_tray_minimises_and_the_window_comes_back(self):
        self.close_program_window()
        harness.wait_until(lambda: (self.program_window() or {}).get("minimized"), 30,
                           message=f"closing did not minimise: {self.session.windows()}")
        self.assertTrue(self.program.running())
        # Still checking while minimised.
        checks = len(self.desk.feed_requests(signed_in=True))
        self.session.wake_program()
        harness.wait_until(lambda: len(self.desk.feed_requests(signed_in=True)) > checks, 30,
                           message="no check while minimised")
        # Back from the window switcher's list, as Alt+Tab does.
        self.session.eval(f"""
            Main.activateWindow(global.display.get_tab_list(Meta.TabList.NORMAL_ALL, null)
              .find(w => w.get_title().endsWith({TITLE!r})));
            true""")
        harness.wait_until(lambda: self.session.focus_title() == TITLE, 30,
                           message=f"the window did not come back: {self.session.windows()}")
        self.assertFalse(self.program_window()["minimized"])

    def test_the_title_carries_the_count_until_the_badge_clears(self):
        self.session.other_window("Another application")
        self.new_chat(31)
        harness.wait_until(lambda: (self.program_window() or {}).get("title") == f"(1) {TITLE}",
                           60, message=f"no count in the title: {self.session.windows()}")
        self.new_chat(32, customer="Guest 13")
        harness.wait_until(lambda: (self.program_window() or {}).get("title") == f"(2) {TITLE}",
                           60, message=f"the count did not grow: {self.session.windows()}")
        # A launcher activates the program (its entry is DBusActivatable): the window comes
        # up, the count is seen and leaves the title, the tray's label and the badge at once.
        self.session.call(harness.APP_ID, harness.APP_PATH, "org.freedesktop.Application",
                          "Activate", ("(a{sv})", ({},)))
        harness.wait_until(lambda: (self.program_window() or {}).get("title") == TITLE, 30,
                           message=f"the title kept its count: {self.session.windows()}")

    def test_switching_to_the_window_clears_the_count(self):
        # The program asked for the focus at start and the shell did not give it: the
        # agent's own switch to the window later is what makes it active, and the count
        # is seen then.
        self.session.other_window("Another application")
        harness.wait_until(lambda: self.session.focus_title() == "Another application", 30,
                           message=f"the other window never had the focus: {self.session.windows()}")
        self.new_chat(41)
        harness.wait_until(lambda: (self.program_window() or {}).get("title") == f"(1) {TITLE}",
                           60, message=f"no count in the title: {self.session.windows()}")
        self.session.eval(f"""
            Main.activateWindow(global.display.get_tab_list(Meta.TabList.NORMAL_ALL, null)
              .find(w => w.get_title().endsWith({TITLE!r})));
            true""")
        harness.wait_until(lambda: (self.program_window() or {}).get("focused"), 30,
                           message=f"the window never had the focus: {self.session.windows()}")
        harness.wait_until(lambda: (self.program_window() or {}).get("title") == TITLE, 30,
                           message=f"the title kept its count: {self.session.windows()}")


@gnome_shell.skip_unless_available()
class WithTheAppIndicatorExtension(InsideGnomeShell):
    appindicator = True

    def item(self) -> dict:
        items = [i for i in self.session.tray_items() if i.get("id") == harness.APP_ID]
        return items[0] if items else None

    def test_signed_out_shows_the_attention_icon_and_connected_does_not(self):
        harness.wait_until(lambda: (i := self.item()) and i["status"] == "Active"
                           and i["gicon"] and "attention" not in i["gicon"], 60,
                           message=f"connected shows {self.item()} "
                                   f"(items: {self.session.tray_items()})")
        # Signed out: the feed answers 401 and the desk no longer signs the page in again.
        self.desk.set_config(auto_sign_in=False)
        self.desk.set_feed_status(401)
        self.session.wake_program()
        shown = harness.wait_until(lambda: (i := self.item()) and i["status"] == "NeedsAttention"
                                   and i["gicon"] and "attention" in i["gicon"] and i, 60,
                                   message=f"signed out shows {self.item()} (feed: "
                                           f"{self.desk.feed_requests()[-3:]})")
        self.assertTrue(shown["gicon"].endswith(".svg") or shown["gicon"].endswith(".png"), shown)
        # Connected again: the plain icon returns.
        self.desk.set_config(auto_sign_in=True)
        self.desk.set_feed_status(None)
        self.session.wake_program()
        harness.wait_until(lambda: (i := self.item()) and i["status"] == "Active"
                           and "attention" not in (i["gicon"] or "attention"), 60,
                           message=f"connected again shows {self.item()}")


    def test_a_banner_click_brings_a_window_hidden_in_the_tray_forward(self):
        harness.wait_until(self.item, 60, message=f"no tray item: {self.session.tray_items()}")
        self.close_program_window()
        harness.wait_until(lambda: self.program_window() is None, 30,
                           message=f"closing did not hide the window: {self.session.windows()}")
        self.session.other_window("Another application")
        self.session.dismiss_notifications()
        loads = len(self.desk.requests())
        self.new_chat(4713)
        self.session.click_banner("New chat")
        self.opened("/app/conversations/4713", loads)
        harness.wait_until(lambda: self.session.focus_title() == TITLE, 30,
                           message=f"the window did not come forward: {self.session.windows()}")

    def test_open_in_the_tray_menu_brings_the_window_forward(self):
        harness.wait_until(self.item, 60, message=f"no tray item: {self.session.tray_items()}")
        self.session.other_window("Another application")
        loads = len(self.desk.requests())
        self.session.choose_in_tray_menu(harness.APP_ID, "Open KELDAN Ruvu")
        self.opened("/app", loads)
        harness.wait_until(lambda: self.session.focus_title() == TITLE, 30,
                           message=f"the window stayed behind: {self.session.windows()}")


EVENT_SOUND = "message-new-instant"


class SoundCase(InsideGnomeShell):
    """The program inside the shell playing on a real sound server of the test's own."""

    show_banners = True

    def setUp(self):
        self.sounds = SoundServer().start_for(self)
        super().setUp()

    def before_program(self) -> None:
        if not self.show_banners:
            settings = self.session.settings_file()
            settings.write_text(settings.read_text().replace("show-banners=true",
                                                             "show-banners=false"))

    def program_env(self) -> dict:
        return self.sounds.client_environment()

    def notified(self, count: int) -> None:
        harness.wait_until(lambda: len([n for n in self.session.notifications()
                                        if "New chat" in (n["title"] or "")]) >= count, 60,
                           message=f"not in the shell's list: {self.session.notifications()}")


@gnome_shell.skip_unless_available()
@unittest.skipIf(sound_server.available(), sound_server.available())
class SoundInsideGnomeShell(SoundCase):
    def test_each_new_chat_through_the_shell_sounds_once(self):
        self.session.other_window("Another application")
        self.session.dismiss_notifications()
        mark = self.sounds.mark()
        self.new_chat(51)
        self.notified(1)
        played = self.sounds.wait_for_played(1, after=mark)
        self.assertEqual(played[0].get("event.id"), EVENT_SOUND, played)
        self.new_chat(52, customer="Guest 13")
        self.notified(2)
        played = self.sounds.wait_for_played(2, after=mark)
        self.program_barrier()
        self.sounds.barrier()
        self.assertEqual([p.get("event.id") for p in self.sounds.played(after=mark)],
                         [EVENT_SOUND, EVENT_SOUND])


@gnome_shell.skip_unless_available()
@unittest.skipIf(sound_server.available(), sound_server.available())
class SoundWithBannersOffInsideGnomeShell(SoundCase):
    show_banners = False

    def test_a_new_chat_while_banners_are_off_plays_nothing(self):
        self.session.other_window("Another application")
        self.session.dismiss_notifications()
        mark = self.sounds.mark()
        self.new_chat(61)
        self.notified(1)
        self.program_barrier()
        self.sounds.barrier()
        self.assertEqual(self.sounds.played(after=mark), [])


if __name__ == "__main__":
    unittest.main()
