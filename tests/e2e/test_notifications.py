"""The desktop notification center on a recording notification server: what Notify
carries, replacement, the time-interval trigger, clicks and their activation tokens, the
permission and sound readings, the desktop's Do Not Disturb, and what happens without a
server or a session bus.

The adapter runs in tests/drivers/notifications_driver (from $RUVU_DRIVERS), fed JSON
commands on its standard input; its JSON-lines output is what the delegate and the
completions saw."""

from __future__ import annotations

import tempfile
import time
import unittest
import urllib.parse
from pathlib import Path

from drivers import NotificationsDriver
import sound_server
from notification_server import NotificationServer
from sound_server import SoundServer

AUTHORIZED, DENIED = 2, 1
SOUND_NOT_SUPPORTED, SOUND_DISABLED, SOUND_ENABLED = 0, 1, 2
BANNER_AND_SOUND = 18
POLICY_GROUP = "org/gnome/desktop/notifications/application/com-keldanruvu-ruvu"
BANNERS_GROUP = "org/gnome/desktop/notifications"


def local_audio_output_present() -> bool:
    """An ALSA playback device: the adapter could then play the sound itself."""
    snd = Path("/dev/snd")
    return snd.is_dir() and any(p.name.startswith("pcm") and p.name.endswith("p")
                                for p in snd.iterdir())


class CenterCase(unittest.TestCase):
    """A throwaway home, and helpers to start the server and the driver in it."""

    def setUp(self):
        self._dir = tempfile.TemporaryDirectory(prefix="ruvu-notifications-")
        self.addCleanup(self._dir.cleanup)
        self.home = Path(self._dir.name)

    def start_server(self, **options) -> NotificationServer:
        server = NotificationServer(**options).start()
        self.addCleanup(server.close)
        return server

    def start_driver(self, extra_env: dict | None = None) -> NotificationsDriver:
        driver = NotificationsDriver(self.home, extra_env).start()
        self.addCleanup(self._stop_driver, driver)
        return driver

    def _stop_driver(self, driver: NotificationsDriver) -> None:
        code = driver.stop()
        if code != 0:
            self.fail(f"the driver ended with {code}: {driver.stderr_text()}")

    def settled(self, driver: NotificationsDriver, *servers: NotificationServer) -> None:
        """Returns once the driver has handled all that reached it (a server's signals)
        and the servers have recorded all it sent them."""
        driver.barrier()
        for server in servers:
            server.barrier()

    def write_policy(self, **keys) -> None:
        """The desktop's per-application policy, in the keyfile settings backend."""
        folder = self.home / "config" / "glib-2.0" / "settings"
        folder.mkdir(parents=True, exist_ok=True)
        lines = [f"[{POLICY_GROUP}]"] + [f"{k.replace('_', '-')}={str(v).lower()}"
                                         for k, v in keys.items()]
        (folder / "keyfile").write_text("\n".join(lines) + "\n")


class PostingTest(CenterCase):
    def test_an_event_notification_arrives_with_its_content_actions_and_hints(self):
        server = self.start_server()
        driver = self.start_driver()
        added = driver.post("ruvu-7:42-1001", "New chat · Acme", "Guest 12: Refund", sound=True,
                            thread="/app/conversations/1001",
                            userInfo={"path": "/app/conversations/1001",
                                      "origin": "http://127.0.0.1:8080"})
        self.assertIsNone(added["error"])
        # The delegate was asked about this very request before it went out.
        present = driver.events("present")
        self.assertEqual([p["identifier"] for p in present], ["ruvu-7:42-1001"])
        self.assertLessEqual(present[0]["t"], added["t"])

        call = server.notification("New chat · Acme")
        self.assertEqual(call["app_name"], "KELDAN Ruvu")
        self.assertEqual(call["body"], "Guest 12: Refund")
        self.assertEqual(call["replaces_id"], 0)
        self.assertEqual(call["expire_timeout"], -1)
        # The program's own icon, by file URI.
        self.assertTrue(call["app_icon"].startswith("file:///"), call["app_icon"])
        self.assertTrue(call["app_icon"].endswith("/keldan-ruvu.svg"), call["app_icon"])
        self.assertTrue(Path(urllib.parse.unquote(call["app_icon"][len("file://"):])).is_file())
        self.assertEqual(call["actions"][0], "default")
        self.assertEqual(len(call["actions"]) % 2, 0, "actions come as key, label pairs")
        self.assertEqual(call["hints"]["desktop-entry"], "com.keldanruvu.Ruvu")
        self.assertEqual(call["hints"]["category"], "im.received")
        self.assertEqual(call["hints"]["sound-name"], "message-new-instant")
        self.assertNotIn("suppress-sound", call["hints"])
        self.assertEqual(call["hints"]["urgency"], 1)
        self.assertEqual(call["hint_types"], {"desktop-entry": "s", "category": "s",
                                              "sound-name": "s", "urgency": "y"})

    def test_presentation_answer_and_content_decide_the_hints(self):
        server = self.start_server()
        driver = self.start_driver()
        # (title, presentation bits, content wants sound, thread) →
        #   (category, sound-name, suppress-sound, urgency)
        cases = [
            ("event", 18, True, "/app/conversations/1",
             ("im.received", "message-new-instant", None, 1)),
            ("test alert", 18, True, None, (None, "message-new-instant", None, 1)),
            ("silent content", 18, False, "/app/conversations/2", ("im.received", None, True, 1)),
            ("banner only", 16, True, "/app/conversations/3", ("im.received", None, True, 1)),
            ("sound only", 2, True, "/app/conversations/4",
             ("im.received", "message-new-instant", None, 0)),
            ("old alert bit", 4 | 2, True, None, (None, "message-new-instant", None, 1)),
            ("nothing", 0, True, None, (None, None, True, 0)),
        ]
        for number, (title, bits, sound, thread, expected) in enumerate(cases):
            with self.subTest(title):
                driver.send("presentation", bits=bits)
                fields = {"sound": sound}
                if thread:
                    fields["thread"] = thread
                self.assertIsNone(driver.post(f"ruvu-case-{number}", title, **fields)["error"])
                hints = server.notification(title)["hints"]
                got = (hints.get("category"), hints.get("sound-name"), hints.get("suppress-sound"),
                       hints.get("urgency"))
                self.assertEqual(got, expected)
                self.assertEqual(hints["desktop-entry"], "com.keldanruvu.Ruvu")

    def test_customer_text_reaches_a_markup_server_escaped_and_others_as_written(self):
        written = "Eve <a href=\"https://evil.example\">x</a> & <img src=\"file:///etc/passwd\">: 2 < 3"
        escaped = ("Eve &lt;a href=&quot;https://evil.example&quot;&gt;x&lt;/a&gt; &amp; "
                   "&lt;img src=&quot;file:///etc/passwd&quot;&gt;: 2 &lt; 3")
        for markup, expected in ((True, escaped), (False, written)):
            with self.subTest(markup=markup):
                server = self.start_server(markup=markup)
                driver = self.start_driver()
                try:
                    title = f"Customer reply · <b>Acme</b> {markup}"
                    self.assertIsNone(driver.post(f"ruvu-markup-{markup}", title, written)["error"])
                    call = server.notification(title)
                    self.assertEqual(call["body"], expected)
                    self.assertEqual(call["summary"], title, "the summary is plain text everywhere")
                finally:  # the next case's server needs the bus name
                    driver.stop()
                    server.stop()

    def test_posting_an_identifier_again_replaces_its_notification(self):
        server = self.start_server()
        driver = self.start_driver()
        driver.post("ruvu-1:2-5", "first")
        first = server.notification("first")
        driver.post("ruvu-1:2-5", "second")
        second = server.notification("second")
        self.assertEqual(second["replaces_id"], first["id"])
        self.assertEqual(second["id"], first["id"])
        driver.post("ruvu-1:2-6", "other")
        other = server.notification("other")
        self.assertEqual(other["replaces_id"], 0)
        self.assertNotEqual(other["id"], first["id"])

        # Two posts of one identifier sent back to back: the second still replaces the first.
        mark = driver.mark()
        driver.send("post", identifier="ruvu-1:2-7", title="burst one", body="b")
        driver.send("post", identifier="ruvu-1:2-7", title="burst two", body="b")
        driver.wait_for_count("added", 2, after=mark, identifier="ruvu-1:2-7")
        one = server.notification("burst one")
        two = server.notification("burst two")
        self.assertEqual(two["replaces_id"], one["id"])

    def test_a_replacement_under_a_new_server_id_is_clicked_with_its_own_user_info(self):
        # A server that numbers a replacement anew: the old id is then no longer ours.
        server = self.start_server(renumber=True)
        driver = self.start_driver()
        driver.post("ruvu-r", "before", userInfo={"path": "/app/conversations/1"})
        before = server.notification("before")
        driver.post("ruvu-r", "after", userInfo={"path": "/app/conversations/2"})
        after = server.notification("after")
        self.assertEqual(after["replaces_id"], before["id"])
        self.assertNotEqual(after["id"], before["id"])
        server.click(before["id"])
        server.click(after["id"])
        self.settled(driver)
        clicks = driver.events("click")
        self.assertEqual([c["userInfo"] for c in clicks], [{"path": "/app/conversations/2"}])
        # And the next post of the identifier replaces the new id.
        driver.post("ruvu-r", "third")
        self.assertEqual(server.notification("third")["replaces_id"], after["id"])

    def test_a_time_interval_trigger_posts_about_three_seconds_later(self):
        server = self.start_server()
        driver = self.start_driver()
        start = driver.barrier()  # the driver's clock as the request goes out
        sent = time.monotonic()
        driver.send("post", identifier="ruvu-test-1", title="KELDAN Ruvu · Test alert",
                    body="This is your test notification for chats and tickets.",
                    userInfo={"path": "/app", "origin": "http://127.0.0.1:8080"}, after=3.0)
        added = driver.wait_for("added", identifier="ruvu-test-1", timeout=15)
        arrived = time.monotonic()
        self.assertIsNone(added["error"])
        self.settled(driver, server)

        # One notification, presented and completed once, none of it before its time.
        calls = server.notifications()
        self.assertEqual([c["summary"] for c in calls], ["KELDAN Ruvu · Test alert"])
        # Both clocks are the system's monotonic clock.
        self.assertGreater(calls[0]["time"] - sent, 2.5, "posted before its time")
        self.assertLess(arrived - sent, 10.0)
        self.assertNotIn("category", calls[0]["hints"])
        present = driver.events("present")
        self.assertEqual([p["identifier"] for p in present], ["ruvu-test-1"])
        self.assertGreater(present[0]["t"] - start["t"], 2.5,
                           "the delegate is asked when the timer fires")
        self.assertEqual(len(driver.events("added")), 1)
        self.assertGreater(added["t"] - start["t"], 2.5, "completed before the post")

    def test_a_pending_timed_request_is_replaced_by_a_new_one_of_its_identifier(self):
        server = self.start_server()
        driver = self.start_driver()
        driver.send("post", identifier="ruvu-test-3", title="pending", body="b", after=1.0)
        driver.send("post", identifier="ruvu-test-3", title="replacement", body="b")
        first, second = driver.wait_for_count("added", 2, identifier="ruvu-test-3")
        self.assertEqual((first["error"], second["error"]), (None, None))
        server.notification("replacement")
        # A timed request of another identifier, due after the replaced one would have been:
        # once it is out, the replaced one's time has passed as well.
        self.assertIsNone(driver.post("ruvu-test-4", "due later", after=1.5)["error"])
        self.settled(driver, server)
        self.assertEqual([n["summary"] for n in server.notifications()],
                         ["replacement", "due later"])
        self.assertEqual([p["identifier"] for p in driver.events("present")],
                         ["ruvu-test-3", "ruvu-test-4"])

    def test_a_pending_timed_request_is_dropped_with_the_center(self):
        server = self.start_server()
        driver = self.start_driver()
        driver.send("post", identifier="ruvu-test-2", title="never", body="b", after=1.0)
        driver.ask("destroy", answer="destroyed")
        # The driver's own timer, due after the dropped request's: the barrier behind it is
        # answered only once that time has passed in the driver's main loop.
        driver.send("sleep", seconds=1.5)
        self.settled(driver, server)
        self.assertEqual(server.notifications(), [])
        self.assertEqual(driver.events("added"), [])


class ClickTest(CenterCase):
    def test_a_click_hands_the_user_info_and_the_activation_token_to_the_delegate(self):
        server = self.start_server()
        driver = self.start_driver()
        user_info = {"path": "/app/conversations/77", "origin": "http://127.0.0.1:8080",
                     "attempt": 3}
        driver.post("ruvu-7:42-77", "clicked", userInfo=user_info, thread="/app/conversations/77")
        call = server.notification("clicked")
        mark = driver.mark()
        server.click(call["id"], token="wayland-token-1")
        click = driver.wait_for("click", after=mark)
        self.assertEqual(click["userInfo"], user_info)
        # The token was in the pending activation when the delegate ran.
        self.assertEqual(click["activationToken"], "wayland-token-1")

        # A server without activation tokens: the click still counts, with no token.
        mark = driver.mark()
        server.click(call["id"])
        again = driver.wait_for("click", after=mark)
        self.assertEqual(again["userInfo"], user_info)
        self.assertIsNone(again["activationToken"])

    def test_signals_for_notifications_the_program_did_not_post_are_ignored(self):
        server = self.start_server()
        driver = self.start_driver()
        driver.post("ruvu-mine", "mine", userInfo={"path": "/app/conversations/1"})
        mine = server.notification("mine")
        foreign = mine["id"] + 100
        server.click(foreign, token="stolen-token")
        server.close_notification(foreign)
        server.click(mine["id"])  # signals arrive in order: this one comes last
        self.settled(driver)
        clicks = driver.events("click")
        self.assertEqual([c["userInfo"] for c in clicks], [{"path": "/app/conversations/1"}])
        self.assertIsNone(clicks[0]["activationToken"], "a foreign id's token was kept")

    def test_the_servers_signals_from_another_client_are_ignored(self):
        """Another client on the bus sends the server's three signals for a notification
        that is open, to the driver directly (past the bus's match rules) and to everyone:
        nothing opens, the token is not kept and the notification is not forgotten."""
        from gi.repository import Gio, GLib

        server = self.start_server()
        driver = self.start_driver()
        driver.post("ruvu-live", "live", userInfo={"path": "/app/conversations/5"})
        live = server.notification("live")
        stranger = Gio.DBusConnection.new_for_address_sync(
            Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None),
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        self.addCleanup(stranger.close_sync, None)
        signals = [("ActivationToken", GLib.Variant("(us)", (live["id"], "stolen-token"))),
                   ("ActionInvoked", GLib.Variant("(us)", (live["id"], "default"))),
                   ("NotificationClosed", GLib.Variant("(uu)", (live["id"], 2)))]
        for destination in (live["sender"], None):
            for name, parameters in signals:
                stranger.emit_signal(destination, "/org/freedesktop/Notifications",
                                     "org.freedesktop.Notifications", name, parameters)
        # The bus has routed them all once it answers the stranger.
        stranger.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "GetId", None, None,
                           Gio.DBusCallFlags.NONE, -1, None)
        self.settled(driver)
        self.assertEqual(driver.events("click"), [])

        # The server's own click still opens it, without the stranger's token.
        server.click(live["id"])
        click = driver.wait_for("click")
        self.assertEqual(click["userInfo"], {"path": "/app/conversations/5"})
        self.assertIsNone(click["activationToken"])

    def test_a_closed_notification_is_forgotten(self):
        server = self.start_server()
        driver = self.start_driver()
        driver.post("ruvu-closed", "closed", userInfo={"path": "/app/conversations/9"})
        driver.post("ruvu-open", "open", userInfo={"path": "/app/conversations/10"})
        closed = server.notification("closed")
        server.close_notification(closed["id"])
        server.click(closed["id"])
        server.click(server.notification("open")["id"])
        self.settled(driver)
        clicks = driver.events("click")
        self.assertEqual([c["userInfo"] for c in clicks], [{"path": "/app/conversations/10"}])
        # Posting the identifier again is a new notification, not a replacement.
        driver.post("ruvu-closed", "closed again")
        self.assertEqual(server.notification("closed again")["replaces_id"], 0)

    def test_ids_of_a_server_that_went_away_are_forgotten(self):
        first = self.start_server()
        driver = self.start_driver()
        driver.post("ruvu-a", "on the first server", userInfo={"path": "/app/conversations/1"})
        old_id = first.notification("on the first server")["id"]
        first.stop()
        second = self.start_server()
        # The new server numbers from 1 again: its id is not the old notification's.
        second.click(old_id)
        driver.post("ruvu-b", "on the second server", userInfo={"path": "/app/conversations/2"})
        call = second.notification("on the second server")
        second.click(call["id"])
        self.settled(driver)
        clicks = driver.events("click")
        self.assertEqual([c["userInfo"] for c in clicks], [{"path": "/app/conversations/2"}])

    def test_without_a_delegate_notifications_still_go_out_and_clicks_go_nowhere(self):
        server = self.start_server()
        driver = self.start_driver()
        driver.send("drop_delegate")
        self.assertIsNone(driver.post("ruvu-orphan", "orphan", thread="/app/conversations/5")["error"])
        hints = server.notification("orphan")["hints"]
        self.assertEqual((hints.get("sound-name"), hints.get("urgency")),
                         ("message-new-instant", 1))
        server.click(server.notification("orphan")["id"], token="t")
        self.settled(driver)
        self.assertEqual(driver.events("present"), [])
        self.assertEqual(driver.events("click"), [])


class SettingsTest(CenterCase):
    def read(self, driver: NotificationsDriver) -> tuple[int, int]:
        return driver.settings()

    def authorize(self, driver: NotificationsDriver) -> dict:
        return driver.ask("authorize", answer="authorization")

    def test_a_server_with_sound_reads_authorized_with_sound_and_grants(self):
        self.start_server()
        driver = self.start_driver()
        self.assertEqual(self.read(driver), (AUTHORIZED, SOUND_ENABLED))
        answer = self.authorize(driver)
        self.assertTrue(answer["granted"])
        self.assertIsNone(answer["error"])

    def test_a_server_without_sound_and_no_sound_output_reads_sound_not_supported(self):
        if local_audio_output_present():
            self.skipTest("this machine has an audio output the program could play on")
        self.start_server(sound=False)
        driver = self.start_driver()
        self.assertEqual(self.read(driver), (AUTHORIZED, SOUND_NOT_SUPPORTED))
        self.assertTrue(self.authorize(driver)["granted"])

    @unittest.skipIf(sound_server.available(), sound_server.available())
    def test_a_server_without_sound_reads_sound_enabled_when_the_program_can_play_it(self):
        self.start_server(sound=False)
        sounds = SoundServer().start_for(self)
        driver = self.start_driver(sounds.client_environment())
        self.assertEqual(self.read(driver), (AUTHORIZED, SOUND_ENABLED))

    def test_notifications_blocked_in_the_desktop_settings_read_denied(self):
        server = self.start_server()
        self.write_policy(enable=False)
        driver = self.start_driver()
        self.assertEqual(self.read(driver)[0], DENIED)
        answer = self.authorize(driver)
        self.assertFalse(answer["granted"])
        self.assertIn("turned off", answer["error"])
        added = driver.post("ruvu-blocked", "blocked")
        self.assertIn("turned off", added["error"])
        self.assertEqual(server.notifications(), [])

    def test_sound_alerts_turned_off_in_the_desktop_settings_read_disabled_and_silence_posts(self):
        server = self.start_server()
        self.write_policy(enable=True, enable_sound_alerts=False)
        driver = self.start_driver()
        self.assertEqual(self.read(driver), (AUTHORIZED, SOUND_DISABLED))
        driver.post("ruvu-quiet", "quiet", sound=True)
        hints = server.notification("quiet")["hints"]
        self.assertNotIn("sound-name", hints)
        self.assertIs(hints["suppress-sound"], True)

    def test_without_the_desktop_policy_schema_the_policy_is_not_read(self):
        self.start_server()
        self.write_policy(enable=False)
        empty = self.home / "no-schemas"
        empty.mkdir()
        driver = self.start_driver({"XDG_DATA_DIRS": str(empty), "XDG_DATA_HOME": str(empty),
                                    "GSETTINGS_SCHEMA_DIR": str(empty)})
        self.assertEqual(self.read(driver), (AUTHORIZED, SOUND_ENABLED))

    def test_without_a_server_everything_reads_denied_and_adds_fail(self):
        driver = self.start_driver()
        self.assertEqual(self.read(driver), (DENIED, SOUND_NOT_SUPPORTED))
        answer = self.authorize(driver)
        self.assertFalse(answer["granted"])
        self.assertIn("org.freedesktop.Notifications", answer["error"])
        now = driver.post("ruvu-nobody", "nobody")
        self.assertIn("org.freedesktop.Notifications", now["error"])
        self.assertNotIn("GDBus.Error", now["error"])
        timed = driver.post("ruvu-test-nobody", "nobody later", after=0.5)
        self.assertIn("org.freedesktop.Notifications", timed["error"])

    def test_a_refusing_server_fails_the_add_with_its_message(self):
        self.start_server(refuse="Too many notifications from KELDAN Ruvu")
        driver = self.start_driver()
        added = driver.post("ruvu-refused", "refused")
        self.assertEqual(added["error"], "Too many notifications from KELDAN Ruvu")

    def test_without_a_session_bus_everything_reads_denied_and_adds_fail(self):
        driver = self.start_driver({"DBUS_SESSION_BUS_ADDRESS":
                                    f"unix:path={self.home / 'no-bus-here'}"})
        self.assertEqual(self.read(driver), (DENIED, SOUND_NOT_SUPPORTED))
        answer = self.authorize(driver)
        self.assertFalse(answer["granted"])
        self.assertTrue(answer["error"])
        added = driver.post("ruvu-no-bus", "no bus")
        self.assertTrue(added["error"])


class DoNotDisturbTest(CenterCase):
    """The desktop's Do Not Disturb as the center reads it: the server's Inhibited property
    and the desktop's banner switch (show-banners, in the keyfile backend), either saying
    "on" enough; not said (null) where neither is there."""

    def write_banners(self, show: bool | None) -> None:
        """The banner switch in the keyfile backend; None leaves it unset."""
        folder = self.home / "config" / "glib-2.0" / "settings"
        folder.mkdir(parents=True, exist_ok=True)
        lines = [] if show is None else [f"[{BANNERS_GROUP}]", f"show-banners={str(show).lower()}"]
        (folder / "keyfile").write_text("\n".join(lines) + "\n")

    def without_schemas(self) -> dict:
        """The driver's environment with no settings schema anywhere."""
        empty = self.home / "no-schemas"
        empty.mkdir(exist_ok=True)
        return {"XDG_DATA_DIRS": str(empty), "XDG_DATA_HOME": str(empty),
                "GSETTINGS_SCHEMA_DIR": str(empty)}

    def do_not_disturb(self, driver: NotificationsDriver) -> bool | None:
        return driver.ask("settings")["doNotDisturb"]

    def test_the_servers_inhibited_or_the_banner_switch_turns_it_on(self):
        # (server's Inhibited, None: no such property; show-banners, None: unset;
        #  the desktop's schema installed) → Do Not Disturb
        cases = [
            (None, None, True, False),
            (None, False, True, True),
            (False, True, True, False),
            (False, False, True, True),
            (True, True, True, True),
            (True, None, False, True),
            (False, False, False, False),
            (None, False, False, None),
        ]
        for inhibited, show, schemas, expected in cases:
            with self.subTest(inhibited=inhibited, show_banners=show, schemas=schemas):
                self.write_banners(show)
                server = self.start_server(inhibited=inhibited)
                driver = self.start_driver(None if schemas else self.without_schemas())
                self.assertIs(self.do_not_disturb(driver), expected)
                self._stop_driver(driver)
                server.close()

    def test_a_change_of_either_is_reported_and_read_again(self):
        server = self.start_server(inhibited=False)
        self.write_banners(True)
        driver = self.start_driver()
        self.assertIs(self.do_not_disturb(driver), False)
        for change, expected in ((lambda: server.inhibit(True), True),
                                 (lambda: server.inhibit(False), False),
                                 (lambda: self.write_banners(False), True)):
            mark = driver.mark()
            change()
            driver.wait_for("settings_changed", after=mark, timeout=15)
            self.assertIs(self.do_not_disturb(driver), expected)


if __name__ == "__main__":
    unittest.main()
