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
  4. the program's test alert, through the shell's service, sounds the same way.

The notification center runs in tests/drivers/notifications_driver ("--shell" gives it the
application's action map, as the program does); the last case runs the program itself."""

from __future__ import annotations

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
        self.assertEqual(len(server.notifications()), 1)
        self.nothing_played(mark + 1)
        # Under the banner switch off (Do Not Disturb) it plays nothing.
        changes = driver.mark()
        self.write_desktop_settings(show_banners=False)
        driver.wait_for("settings_changed", after=changes, timeout=15)
        driver.ask("settings")
        self.post(driver, "ruvu-3:1-32", sound=True)
        self.assertEqual(len(server.notifications()), 2)
        self.nothing_played(mark + 1)


class TestAlertTest(SoundCase):
    def test_the_test_alert_through_the_shell_sounds_once(self):
        NotificationServer(sound=True).start_for(self)
        shell = ShellNotifications().start_for(self)
        desk = harness.DeskServer(auto_sign_in=True).start_for(self)
        program = harness.RuvuProcess(service_url=desk.base_url, notifications_enabled=True,
                                      extra_env=self.sounds.client_environment()).start_for(self)
        frame = harness.find_frame(process=program, timeout=30)
        harness.wait_for_label(frame, "● Alerts + sound on", 30, program)
        button = harness.find_node(frame, "push button", "Test alert")
        self.assertIsNotNone(button, harness.dump(frame))
        mark = self.sounds.mark()
        harness.press(button)
        posted = shell.addition(timeout=30, app_id=APP_ID,
                                id=lambda i: i.startswith("ruvu-test-"))
        self.assertEqual(posted["notification"]["title"], "KELDAN Ruvu · Test alert")
        played = self.sounds.wait_for_played(1, after=mark)
        self.assertEqual(played[0].get("event.id"), EVENT_SOUND)
        program.barrier()
        self.nothing_played(mark + 1)


if __name__ == "__main__":
    unittest.main()
