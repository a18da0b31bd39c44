"""The sound of a notified event, counted on a real sound server (sound_server.py:
PulseAudio with a null sink in the test's session): each notified event sounds exactly
once, whichever way it went to the desktop, and never where the desktop would have kept it
quiet.

  1. through the desktop shell's service (org.gtk.Notifications, which plays nothing for
     what it is given) the program plays the theme's event sound once per post;
  2. on that path nothing sounds while the desktop's banner switch is off, while its
     per-application sound switch is off, or when the post asks for no sound;
  3. on the freedesktop path a server that lists "sound" gets the hint and the program
     plays nothing; with one that cannot sound the program plays it, once;
  4. the program's test alert, through the shell's service, sounds the same way;
  5. each chosen sound plays its own file (the program's own sounds) or the theme's event,
     "none" plays nothing, a server that sounds gets the file as a hint, Do Not Disturb
     silences the program, and a preview plays the sound;
  6. in the program, one answer of the desk plays one sound per kind, each its own
     choice; a choice from the Sounds menu is played, kept and still used after a
     restart; a word in the settings file that names no sound reads as the desktop's.

The notification center runs in tests/drivers/notifications_driver ("--shell" gives it the
application's action map, as the program does); the last case runs the program itself."""

from __future__ import annotations

import json
import tempfile
import unittest
from pathlib import Path

import harness
import sound_server
from drivers import NotificationsDriver
from notification_server import NotificationServer
from shell_notifications import ShellNotifications
from sound_server import SoundServer

EVENT_SOUND = "message-new-instant"
APP_ID = harness.APP_ID
POLICY_GROUP = "org/gnome/desktop/notifications/application/com-keldanruvu-ruvu"
BANNERS_GROUP = "org/gnome/desktop/notifications"
BANNER_ONLY = 16


class ShellDriver(NotificationsDriver):
    """The notifications driver posting through the shell's service where it is there."""

    def command_line(self) -> list[str]:
        return super().command_line() + ["--shell"]


@unittest.skipIf(sound_server.available(), sound_server.available())
class SoundCase(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory(prefix="ruvu-sounds-")
        self.addCleanup(folder.cleanup)
        self.home = Path(folder.name)
        self.sounds = SoundServer().start_for(self)

    def write_desktop_settings(self, show_banners: bool = True, sound_alerts: bool = True) -> None:
        """GNOME's banner switch and the program's per-application switches, in the keyfile
        settings backend the driver reads."""
        folder = self.home / "config" / "glib-2.0" / "settings"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "keyfile").write_text(
            f"[{BANNERS_GROUP}]\nshow-banners={str(show_banners).lower()}\n"
            f"[{POLICY_GROUP}]\nenable=true\nenable-sound-alerts={str(sound_alerts).lower()}\n")

    def start_driver(self, shell: bool) -> NotificationsDriver:
        kind = ShellDriver if shell else NotificationsDriver
        driver = kind(self.home, self.sounds.client_environment()).start()
        self.addCleanup(driver.stop)
        # The settings as the program reads them before it posts (Do Not Disturb among them).
        driver.ask("settings")
        return driver

    def post(self, driver: NotificationsDriver, identifier: str, **fields) -> None:
        added = driver.post(identifier, f"Title of {identifier}", **fields)
        self.assertIsNone(added["error"], added)

    def nothing_played(self, mark: int) -> None:
        self.sounds.barrier()
        self.assertEqual(self.sounds.played(after=mark), [])


class ShellPathTest(SoundCase):
    def setUp(self):
        super().setUp()
        # GNOME's freedesktop server lists "sound"; it must not be what plays here.
        self.server = NotificationServer(sound=True).start_for(self)
        self.shell = ShellNotifications().start_for(self)

    def test_each_post_through_the_shell_plays_the_event_sound_once(self):
        self.write_desktop_settings()
        driver = self.start_driver(shell=True)
        mark = self.sounds.mark()
        self.post(driver, "ruvu-1:1-11", sound=True, thread="/app/conversations/11")
        self.post(driver, "ruvu-1:1-12", sound=True, thread="/app/conversations/12")
        played = self.sounds.wait_for_played(2, after=mark)
        self.assertEqual([p.get("event.id") for p in played], [EVENT_SOUND, EVENT_SOUND])
        self.assertEqual(played[0].get("event.description"), "Title of ruvu-1:1-11")
        self.assertEqual(played[0].get("application.id"), APP_ID)
        # Both went to the shell, none to the freedesktop server.
        self.shell.barrier()
        self.assertEqual(len(self.shell.additions(app_id=APP_ID)), 2)
        self.server.barrier()
        self.assertEqual(self.server.notifications(), [])
        self.nothing_played(mark + 2)

    def test_no_sound_where_the_desktop_or_the_post_keeps_it_quiet(self):
        cases = [
            # (banners shown, per-application sound, presentation bits, post asks for sound)
            ("banner switch off", False, True, None, True),
            ("sound alerts off", True, False, None, True),
            ("presented without sound", True, True, BANNER_ONLY, True),
            ("post without sound", True, True, None, False),
        ]
        for name, banners, sound_alerts, bits, wants in cases:
            with self.subTest(name):
                self.write_desktop_settings(show_banners=banners, sound_alerts=sound_alerts)
                driver = self.start_driver(shell=True)
                if bits is not None:
                    driver.send("presentation", bits=bits)
                mark = self.sounds.mark()
                before = len(self.shell.additions())
                self.post(driver, f"ruvu-quiet-{name}", sound=wants)
                self.shell.barrier()
                self.assertEqual(len(self.shell.additions()), before + 1, "not posted")
                self.nothing_played(mark)
                driver.stop()


class FreedesktopPathTest(SoundCase):
    def test_a_server_that_sounds_gets_the_hint_and_the_program_plays_nothing(self):
        server = NotificationServer(sound=True).start_for(self)
        self.write_desktop_settings()
        driver = self.start_driver(shell=False)
        mark = self.sounds.mark()
        self.post(driver, "ruvu-2:1-21", sound=True)
        self.assertEqual(server.notification()["hints"].get("sound-name"), EVENT_SOUND)
        self.nothing_played(mark)

    def test_with_a_server_that_cannot_sound_the_program_plays_it_once(self):
        server = NotificationServer(sound=False).start_for(self)
        self.write_desktop_settings()
        driver = self.start_driver(shell=False)
        mark = self.sounds.mark()
        self.post(driver, "ruvu-3:1-31", sound=True)
        played = self.sounds.wait_for_played(1, after=mark)
        self.assertEqual(played[0].get("event.id"), EVENT_SOUND)
        server.barrier()
        self.assertEqual(len(server.notifications()), 1)
        self.nothing_played(mark + 1)
        # Under the banner switch off (Do Not Disturb) it plays nothing.
        changes = driver.mark()
        self.write_desktop_settings(show_banners=False)
        driver.wait_for("settings_changed", after=changes, timeout=15)
        driver.ask("settings")
        self.post(driver, "ruvu-3:1-32", sound=True)
        server.barrier()
        self.assertEqual(len(server.notifications()), 2)
        self.nothing_played(mark + 1)


class TestAlertTest(SoundCase):
    def test_the_test_alert_through_the_shell_sounds_once_with_the_new_chat_choice(self):
        NotificationServer(sound=True).start_for(self)
        shell = ShellNotifications().start_for(self)
        desk = harness.DeskServer(auto_sign_in=True).start_for(self)
        # (the new-chat choice in the settings file, None: none there; what plays)
        for choice, expected in ((None, EVENT_SOUND), ("chime", "chime")):
            with self.subTest(choice=choice):
                home = self.home / f"program-{choice}"
                program = harness.RuvuProcess(home=home, service_url=desk.base_url,
                                              notifications_enabled=True,
                                              extra_env=self.sounds.client_environment())
                program.prepare()
                if choice is not None:
                    with program.settings_path.open("a", encoding="utf-8") as file:
                        file.write(f"newChatSound={choice}\nreplySound=knock\n")
                program.prepare = lambda: None  # the file written above stays as it is
                program.start_for(self)
                frame = harness.find_frame(process=program, timeout=30)
                harness.wait_for_label(frame, "● Alerts + sound on", 30, program)
                button = harness.find_node(frame, "push button", "Test alert")
                self.assertIsNotNone(button, harness.dump(frame))
                mark, seen = self.sounds.mark(), shell.mark()
                harness.press(button)
                posted = shell.addition(timeout=30, app_id=APP_ID, after=seen,
                                        id=lambda i: i.startswith("ruvu-test-"))
                self.assertEqual(posted["notification"]["title"], "KELDAN Ruvu · Test alert")
                played = self.sounds.wait_for_played(1, after=mark)
                self.assertEqual(own_sound(played[0]) or played[0].get("event.id"), expected)
                program.barrier()
                self.nothing_played(mark + 1)
                program.close()

def own_sound(played: dict) -> str | None:
    """The program's own sound a stream played ("chime", ...), by its file; None for any
    other stream."""
    name = Path(played.get("media.filename", "")).name
    return name[:-len(".wav")] if name.endswith(".wav") else None


class ChosenSoundPathsTest(SoundCase):
    """The chosen sound of a post, by path, in the notifications driver."""

    def test_on_the_shell_path_each_sound_plays_its_own_file_and_none_plays_nothing(self):
        NotificationServer(sound=True).start_for(self)
        shell = ShellNotifications().start_for(self)
        self.write_desktop_settings()
        driver = self.start_driver(shell=True)
        # (the post's sound, what the stream played: its own file, or the theme's event)
        cases = [("chime", "chime"), ("knock", "knock"), ("drop", "drop"),
                 ("desktop", EVENT_SOUND)]
        for sound, expected in cases:
            with self.subTest(sound):
                mark = self.sounds.mark()
                self.post(driver, f"ruvu-own-{sound}", sound=sound)
                played = self.sounds.wait_for_played(1, after=mark)
                self.assertEqual(own_sound(played[0]) or played[0].get("event.id"), expected,
                                 played[0])
                if own_sound(played[0]):
                    self.assertTrue(Path(played[0]["media.filename"]).is_file())
                    self.assertEqual(played[0].get("media.name"), f"keldan-ruvu-{sound}")
                self.nothing_played(mark + 1)
        mark = self.sounds.mark()
        self.post(driver, "ruvu-own-none", sound="none")
        shell.barrier()
        self.assertEqual(len(shell.additions(id="ruvu-own-none")), 1)
        self.nothing_played(mark)

    def test_a_server_that_sounds_gets_the_file_as_a_hint_and_none_as_suppress_sound(self):
        server = NotificationServer(sound=True).start_for(self)
        self.write_desktop_settings()
        driver = self.start_driver(shell=False)
        mark = self.sounds.mark()
        self.post(driver, "ruvu-hint-knock", sound="knock")
        self.post(driver, "ruvu-hint-none", sound="none")
        server.barrier()
        knock, none = server.notifications()[-2:]
        self.assertTrue(knock["hints"]["sound-file"].endswith("/sounds/knock.wav"), knock["hints"])
        self.assertTrue(Path(knock["hints"]["sound-file"]).is_file())
        self.assertNotIn("sound-name", knock["hints"])
        self.assertIs(none["hints"].get("suppress-sound"), True)
        self.assertNotIn("sound-file", none["hints"])
        self.nothing_played(mark)

    def test_a_server_that_cannot_sound_leaves_the_chosen_sound_to_the_program_but_not_under_do_not_disturb(self):
        server = NotificationServer(sound=False, inhibited=False).start_for(self)
        self.write_desktop_settings()
        driver = self.start_driver(shell=False)
        mark = self.sounds.mark()
        self.post(driver, "ruvu-own-drop", sound="drop")
        played = self.sounds.wait_for_played(1, after=mark)
        self.assertEqual(own_sound(played[0]), "drop")
        changes = driver.mark()
        server.inhibit(True)
        driver.wait_for("settings_changed", after=changes, timeout=15)
        self.assertIs(driver.ask("settings")["doNotDisturb"], True)
        self.post(driver, "ruvu-own-held", sound="chime")
        server.barrier()
        self.assertEqual(len(server.notifications()), 2)
        self.nothing_played(mark + 1)

    def test_a_preview_plays_the_sound(self):
        self.write_desktop_settings()
        driver = self.start_driver(shell=False)
        mark = self.sounds.mark()
        driver.ask("preview", answer="previewed", sound="knock")
        self.assertEqual(own_sound(self.sounds.wait_for_played(1, after=mark)[0]), "knock")
        driver.ask("preview", answer="previewed", sound="none")
        self.nothing_played(mark + 1)


class ChosenSoundsInTheProgramTest(SoundCase):
    """The program itself on the shell's path, following a desk whose answers the test
    makes (FeedDesk), woken into a check by the login manager."""

    def setUp(self):
        super().setUp()
        from login_manager import LoginManager
        from test_every_event_once import FeedDesk

        self.server = NotificationServer(sound=True).start_for(self)
        self.shell = ShellNotifications().start_for(self)
        self.system_bus = harness.PrivateBus().start_for(self)
        self.logind = LoginManager(self.system_bus.address).start_for(self)
        self.desk = FeedDesk().start()
        self.addCleanup(self.desk.close)
        self.program_home = self.home / "program"

    def start_program(self, settings: dict | None = None) -> harness.RuvuProcess:
        """The program on the desk; `settings` are written into a new settings file
        beside the usual keys (None: the file the last run left)."""
        program = harness.RuvuProcess(
            home=self.program_home,
            service_url=self.desk.base_url if settings is not None else None,
            notifications_enabled=True if settings is not None else None,
            extra_env={**self.sounds.client_environment(),
                       "DBUS_SYSTEM_BUS_ADDRESS": self.system_bus.address})
        if settings is not None:
            program.prepare()
            with program.settings_path.open("a", encoding="utf-8") as file:
                file.writelines(f"{key}={value}\n" for key, value in settings.items())
        program.prepare = lambda: None  # the file written above stays as it is
        # Only this run's checks count: the run before a restart asked the same.
        asked_before = len(self.desk.feed_requests())
        program.start_for(self)
        self.program = program
        self.check_after(len(self.desk.events), since=asked_before)
        return program

    def check_after(self, latest: int, since: int = 0, timeout: float = 60.0) -> None:
        """Wakes the program until it has asked for what came after `latest`, in one of
        the checks after the first `since`."""
        def asked():
            self.program.ensure_running()
            if any(r["query"].get("after") == [str(latest)]
                   for r in self.desk.feed_requests()[since:]):
                return True
            self.logind.prepare_for_sleep(False)
            return False
        harness.wait_until(asked, timeout, 0.5, f"no check after {latest}")

    def answer(self, *kinds: str) -> None:
        """One answer of the desk with an event of each kind, in order."""
        first = len(self.desk.events) + 1
        self.desk.add(*(json.dumps({"id": i, "kind": kind, "path": f"/app/conversations/{i}",
                                    "business": "Northwind", "customer": "Guest",
                                    "subject": f"Event {i}"})
                        for i, kind in enumerate(kinds, start=first)))
        self.logind.prepare_for_sleep(False)
        try:
            harness.wait_until(
                lambda: len(self.shell.additions(app_id=APP_ID)) >= first - 1 + len(kinds),
                60, 0.2, "the answer's events were not all posted")
        except AssertionError as failure:
            asked = [r["query"].get("after") for r in self.desk.feed_requests()][-8:]
            raise AssertionError(
                f"{failure}; the shell got {len(self.shell.additions(app_id=APP_ID))}, the "
                f"server {len(self.server.events('Notify'))}; the last checks asked after "
                f"{asked}; the program's standard error ends:\n"
                f"{self.program.stderr_text()[-1500:]}") from None

    def choose(self, frame, submenu, item) -> None:
        """Chooses `item` of the application menu's `submenu` with the pointer, as a user
        does: the menu opened by a click on its title, the submenu by pointing at it."""
        import pyatspi
        from x11 import click, point_at

        menu_bar = harness.find_node(frame, "menu bar")
        click(menu_bar.getChildAtIndex(0))

        def shown_and_selected(node) -> bool:
            if not node.getState().contains(pyatspi.STATE_SHOWING):
                return False
            point_at(node)
            return node.getState().contains(pyatspi.STATE_SELECTED)

        harness.wait_until(lambda: shown_and_selected(submenu), 10, 0.05,
                           "the Sounds submenu was not reached")
        harness.wait_until(lambda: shown_and_selected(item), 10, 0.05,
                           f"{item.name!r} was not reached")
        click(item)
        harness.wait_until(lambda: not item.getState().contains(pyatspi.STATE_SHOWING), 10,
                           message="the menu stayed open")

    def settled(self) -> None:
        """Everything the program was told is done: its sounds among it."""
        self.program.barrier()
        self.sounds.barrier()

    def test_a_burst_plays_one_sound_per_kind_each_its_own_choice(self):
        self.start_program({"newChatSound": "chime", "newTicketSound": "knock",
                            "replySound": "drop"})
        mark = self.sounds.mark()
        self.answer("reply", "reply", "new_chat", "reply", "new_ticket", "new_chat", "reply",
                    "note")
        self.sounds.wait_for_played(3, after=mark)
        self.settled()
        self.assertEqual([own_sound(p) for p in self.sounds.played(after=mark)],
                         ["drop", "chime", "knock"])

    def test_a_choice_from_the_menu_is_previewed_and_survives_a_restart_and_unknown_words_read_as_the_desktop_sound(self):
        import pyatspi

        self.start_program({"newChatSound": "trumpet", "newTicketSound": "none"})
        # An unknown word reads as the desktop's sound; none plays nothing.
        mark = self.sounds.mark()
        self.answer("new_chat")
        self.assertEqual(self.sounds.wait_for_played(1, after=mark)[0].get("event.id"),
                         EVENT_SOUND)
        self.answer("new_ticket")
        self.settled()
        self.assertEqual(len(self.sounds.played(after=mark)), 1)

        # Knock for new chats, from the Sounds menu: the choice is played at once.
        frame = harness.find_frame(process=self.program, timeout=30)
        sounds = harness.wait_for_node(frame, "menu", "Sounds", timeout=15)
        entries = [sounds.getChildAtIndex(i) for i in range(sounds.childCount)]
        self.assertEqual([e.name for e in entries[:7]],
                         ["New chat", "Desktop Sound", "Chime", "Knock", "Drop", "No Sound", ""])
        self.assertEqual(entries[1].getRoleName(), "radio menu item")
        self.assertTrue(entries[1].getState().contains(pyatspi.STATE_CHECKED))
        mark = self.sounds.mark()
        self.choose(frame, sounds, entries[3])
        self.assertEqual(own_sound(self.sounds.wait_for_played(1, after=mark)[0]), "knock")
        harness.wait_until(lambda: "newChatSound=knock" in self.program.settings_text(), 15,
                           message="the choice was not kept")
        self.assertTrue(entries[3].getState().contains(pyatspi.STATE_CHECKED))
        self.assertFalse(entries[1].getState().contains(pyatspi.STATE_CHECKED))

        # After a restart a new chat plays it, and the menu still marks it.
        self.program.stop()
        self.start_program()
        mark = self.sounds.mark()
        self.answer("new_chat")
        self.assertEqual(own_sound(self.sounds.wait_for_played(1, after=mark)[0]), "knock")
        frame = harness.find_frame(process=self.program, timeout=30)
        sounds = harness.wait_for_node(frame, "menu", "Sounds", timeout=15)
        self.assertTrue(sounds.getChildAtIndex(3).getState().contains(pyatspi.STATE_CHECKED))


if __name__ == "__main__":
    unittest.main()
