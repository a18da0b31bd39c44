"""Notifications through the desktop shell's own service (org.gtk.Notifications) and
clicks that outlive the program: the real program on a session bus of the test's own
whose service folder holds the build folder's D-Bus service file, so that a click on the
program's bus name starts the built program as the desktop's bus would. A recording
stand-in for the shell's service (shell_notifications.py) clicks as the shell does; the
freedesktop server's stand-in, the launcher-entry listener and a login manager (to wake
the program into a check) are on the same buses.

  1. posted events reach the shell's service with their identifiers, texts and click
     action, and a click opens the conversation and clears the count;
  2. after the program has quit, a click starts it over the bus and opens the conversation;
  3. after SIGKILL and a new start, a click on the first run's notification opens it;
  4. a click from another origin or with a malformed target does nothing;
  5. with the shell's service gone the next event goes to the freedesktop server, and back
     to the shell's service once it returns.
"""

from __future__ import annotations

import os
import signal
import subprocess
import tempfile
import unittest
from pathlib import Path

import harness
import x11
from launcher_listener import LauncherListener
from login_manager import LoginManager
from notification_server import NotificationServer
from shell_notifications import ShellNotifications
from status_notifier_watcher import StatusNotifierWatcher

APP_ID = harness.APP_ID
OPEN_CONVERSATION = "app.open-conversation"


def isolated(text: str) -> str:
    """A text the desk supplied, as the notification carries it (in a Unicode isolate)."""
    return "\u2068" + text + "\u2069"


def service_folder() -> Path:
    """The build folder's D-Bus services (beside the program being tested)."""
    binary = Path(os.environ.get("RUVU_BINARY") or harness.SOURCE_DIR / "build" / "keldan-ruvu")
    return binary.resolve().parent / "share" / "dbus-1" / "services"




def on_bus(process, address: str):
    """A stand-in or program that talks to `address` as its session bus."""
    process.extra_env["DBUS_SESSION_BUS_ADDRESS"] = address
    return process


class ShellCase(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory(prefix="ruvu-shell-")
        self.addCleanup(folder.cleanup)
        self.root = Path(folder.name)
        self.program_home = self.root / "program"
        self.program_home.mkdir()
        self.system_bus = self.started(harness.PrivateBus())
        self.logind = self.started(LoginManager(self.system_bus.address))
        self.address = f"unix:path={self.root / 'session-bus'}"
        config = self.root / "session.conf"
        config.write_text(harness.session_bus_config(self.root / "session-bus",
                                                     service_folder()))
        # The bus hands its own environment to the programs it starts: the program's home.
        home = self.program_home
        self.bus = self.started(harness.PrivateBus(config, extra_env={
            "HOME": str(home), "XDG_CONFIG_HOME": str(home / "config"),
            "XDG_DATA_HOME": str(home / "data"), "XDG_CACHE_HOME": str(home / "cache"),
            "DBUS_SESSION_BUS_ADDRESS": self.address,
            "DBUS_SYSTEM_BUS_ADDRESS": self.system_bus.address}))
        self.shell = self.started(on_bus(ShellNotifications(), self.address))
        self.server = self.started(on_bus(NotificationServer(), self.address))
        self.badges = self.started(on_bus(LauncherListener(), self.address))
        self.desk = self.started(harness.DeskServer(auto_sign_in=True))
        self.program = None

    def started(self, process):
        process.start()
        self.addCleanup(process.close)
        return process

    # the program

    def start_program(self) -> harness.RuvuProcess:
        program = harness.RuvuProcess(home=self.program_home, service_url=self.desk.base_url,
                                      notifications_enabled=True, extra_env={
                                          "DBUS_SESSION_BUS_ADDRESS": self.address,
                                          "DBUS_SYSTEM_BUS_ADDRESS": self.system_bus.address})
        self.program = self.started(program)
        return program

    def connection(self):
        from gi.repository import Gio

        if not hasattr(self, "_connection"):
            self._connection = Gio.DBusConnection.new_for_address_sync(
                self.address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
                Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        return self._connection

    def owner_pid(self) -> int | None:
        """The process that owns the program's bus name now (None: nobody)."""
        from gi.repository import Gio, GLib

        try:
            return self.connection().call_sync(
                "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "GetConnectionUnixProcessID", GLib.Variant("(s)", (APP_ID,)), None,
                Gio.DBusCallFlags.NONE, 10000, None).unpack()[0]
        except GLib.Error:
            return None

    def program_barrier(self) -> None:
        """A round trip to whichever process owns the program's name: it has handled all
        that reached it before (the shell's clicks, for one)."""
        from gi.repository import Gio

        self.connection().call_sync(APP_ID, harness.APP_PATH, "org.gtk.Actions", "DescribeAll",
                                    None, None, Gio.DBusCallFlags.NO_AUTO_START, 30000, None)

    def end_started_by_bus(self, pid: int) -> None:
        """Ends a program the bus started (the bus's process group is ended with it too)."""
        def ended():
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass

        self.addCleanup(ended)

    # the desk

    def follow_the_desk(self) -> None:
        """Returns once the program has its baseline: a signed-in check answered, and a
        later one asked for (woken by the login manager)."""
        harness.wait_until(lambda: self.program.ensure_running()
                           and self.desk.feed_requests(signed_in=True), 60,
                           message="no signed-in check")
        count = len(self.desk.feed_requests(signed_in=True))

        def another():
            self.program.ensure_running()
            if len(self.desk.feed_requests(signed_in=True)) > count:
                return True
            self.logind.prepare_for_sleep(False)
            return False

        harness.wait_until(another, 30, 0.5, "no check after the first")

    def new_chat(self, number: int, customer: str = "Guest 12") -> dict:
        path = f"/app/conversations/{number}"
        event = self.desk.add_event(kind="new_chat", customer=customer, subject="Refund",
                                    business="Northwind Outfitters", path=path)
        self.logind.prepare_for_sleep(False)
        return event

    def posted(self, event: dict, after: int = 0) -> dict:
        return self.shell.addition(after=after,
                                   id=lambda i: i.startswith("ruvu-") and
                                   i.endswith(f"-{event['id']}"))

    def opened(self, path: str, after: int = 0, timeout: float = 60) -> None:
        harness.wait_until(lambda: any(r["path"] == path for r in self.desk.requests()[after:]),
                           timeout, message=f"{path} was never loaded")


# A GLib application posting and withdrawing one GNotification as GLib's own backend for
# this service sends it: what the stand-in records of it is what it records of the
# program's posts.
GLIB_POSTER = """
from gi.repository import Gio, GLib
app = Gio.Application(application_id="com.keldanruvu.GLibPoster")
app.register(None)
note = Gio.Notification.new("Title from GLib")
note.set_body("Body from GLib")
note.set_priority(Gio.NotificationPriority.NORMAL)
note.set_default_action_and_target(
    "app.open-conversation", GLib.Variant("(ss)", ("/app/conversations/9", "http://desk")))
app.send_notification("ruvu-9", note)
app.withdraw_notification("ruvu-9")
app.get_dbus_connection().flush_sync(None)
"""


class StandInTest(ShellCase):
    def test_the_stand_in_records_glib_s_own_notifications_as_the_program_s(self):
        env = {**os.environ, "DBUS_SESSION_BUS_ADDRESS": self.address}
        posted = subprocess.run([harness.PYTHON, "-c", GLIB_POSTER], env=env,
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(posted.returncode, 0, posted.stderr)
        added = self.shell.addition(app_id="com.keldanruvu.GLibPoster", id="ruvu-9")
        self.assertEqual(added["notification"]["title"], "Title from GLib")
        self.assertEqual(added["notification"]["body"], "Body from GLib")
        self.assertEqual(added["notification"]["default-action"], OPEN_CONVERSATION)
        self.assertEqual(added["notification"]["default-action-target"],
                         ["/app/conversations/9", "http://desk"])
        self.assertEqual(added["target_type"], "(ss)")
        self.assertEqual(added["notification"]["priority"], "normal")
        self.assertEqual({k: added["types"][k] for k in ("title", "body", "priority",
                                                          "default-action")},
                         {"title": "s", "body": "s", "priority": "s", "default-action": "s"})
        self.shell.wait_for("RemoveNotification", app_id="com.keldanruvu.GLibPoster",
                            id="ruvu-9")


class PostAndClickTest(ShellCase):
    def test_events_reach_the_shell_and_a_click_opens_the_conversation(self):
        self.started(on_bus(StatusNotifierWatcher(), self.address))  # a tray to close into
        self.start_program()
        self.follow_the_desk()
        event = self.new_chat(4711)
        added = self.posted(event)
        self.assertEqual(added["app_id"], APP_ID)
        fields = added["notification"]
        self.assertEqual(fields["title"], "New chat · " + isolated("Northwind Outfitters"))
        self.assertEqual(fields["body"], isolated("Guest 12") + ": " + isolated("Refund"))
        self.assertEqual(fields["default-action"], OPEN_CONVERSATION)
        self.assertEqual(added["target_type"], "(ss)")
        self.assertEqual(fields["default-action-target"][0], "/app/conversations/4711")
        self.assertTrue(fields["default-action-target"][1].startswith(self.desk.base_url))
        self.assertEqual(fields["category"], "im.received")
        self.assertEqual(fields["priority"], "normal")
        self.assertIn("icon", fields)
        # The same fields with the same types as GLib's own GNotification sends (StandInTest).
        self.assertEqual({k: added["types"][k] for k in ("title", "body", "priority",
                                                          "default-action")},
                         {"title": "s", "body": "s", "priority": "s", "default-action": "s"})
        # The same event went nowhere else.
        self.program_barrier()
        self.server.barrier()
        self.assertEqual(self.server.notifications(), [])
        self.badges.wait_for("Update", properties=lambda p: p.get("count") == 1)

        # The window closed to the tray, as it is when the agent works elsewhere.
        # Found by its process: its title carries the count now ("(1) KELDAN Ruvu").
        window = harness.wait_until(lambda: x11.windows_of(self.program.pid), 30,
                                    message="the window never showed")[0]
        x11.close_window(window)
        harness.wait_until(lambda: x11.windows_of(self.program.pid) == [], 10,
                           message="the window stays")
        loads = len(self.desk.requests())
        answer = self.shell.click(APP_ID, added["id"], token="shell-click-1_TIME4242")
        self.assertIsNone(answer["error"])
        self.opened("/app/conversations/4711", loads)
        self.badges.wait_for("Update", properties=lambda p: p.get("count-visible") is False)
        harness.wait_until(lambda: x11.window_ids() == [window], 10,
                           message="the click did not bring the window back")


class OutlivingClicksTest(ShellCase):
    def test_a_click_after_the_program_quit_starts_it_on_the_conversation(self):
        first = self.start_program()
        self.follow_the_desk()
        added = self.posted(self.new_chat(31))
        self.assertEqual(first.stop(), 0)
        harness.wait_until(lambda: self.owner_pid() is None, 10,
                           message="the program's name outlived it")

        loads = len(self.desk.requests())
        answer = self.shell.click(APP_ID, added["id"], token="token-after-quit")
        self.assertIsNone(answer["error"])
        started = self.owner_pid()
        self.assertIsNotNone(started, "the bus started no program")
        self.end_started_by_bus(started)
        self.assertNotEqual(started, first.pid)
        self.opened("/app/conversations/31", loads)
        # It came up as a background start does: checking the desk on its own.
        checks = len(self.desk.feed_requests(signed_in=True))
        harness.wait_until(lambda: len(self.desk.feed_requests(signed_in=True)) > checks, 60,
                           message="the started program does not check the desk")

    def test_a_click_on_a_killed_runs_notification_opens_it_in_the_next_run(self):
        first = self.start_program()
        self.follow_the_desk()
        added = self.posted(self.new_chat(42))
        os.kill(first.pid, signal.SIGKILL)
        first.wait_exit(10)
        harness.wait_until(lambda: self.owner_pid() is None, 10,
                           message="the killed program's name stayed")
        second = self.start_program()
        harness.wait_until(lambda: self.owner_pid() == second.pid, 30,
                           message="the new run does not own the name")
        loads = len(self.desk.requests())
        answer = self.shell.click(APP_ID, added["id"], token="token-after-kill")
        self.assertIsNone(answer["error"])
        self.opened("/app/conversations/42", loads)
        self.assertEqual(self.owner_pid(), second.pid)


class BusStartTest(ShellCase):
    def test_a_start_by_the_bus_is_a_background_start_until_activated(self):
        from gi.repository import Gio

        harness.RuvuProcess(home=self.program_home, service_url=self.desk.base_url,
                            notifications_enabled=True).prepare()

        # Any call to the program's name starts it; nothing asks for its window yet.
        self.connection().call_sync(APP_ID, harness.APP_PATH, "org.gtk.Actions", "DescribeAll",
                                    None, None, Gio.DBusCallFlags.NONE, 120000, None)
        started = self.owner_pid()
        self.assertIsNotNone(started)
        self.end_started_by_bus(started)
        harness.wait_until(lambda: self.desk.feed_requests(signed_in=True), 60,
                           message="the program started by the bus does not check the desk")
        self.program_barrier()
        self.assertEqual(x11.windows_of(started), [], "a window came up without being asked")
        # A launcher of the DBusActivatable entry activates it: the window comes forward.
        self.assertIsNone(self.shell.activate(APP_ID, token="launcher_TIME77")["error"])
        harness.wait_until(lambda: x11.windows_of(started), 30,
                           message="the activation showed no window")
        self.assertEqual(self.owner_pid(), started, "a second program was started")


    def test_the_entry_s_open_action_starts_the_program_with_its_window(self):
        harness.RuvuProcess(home=self.program_home, service_url=self.desk.base_url,
                            notifications_enabled=True).prepare()
        # A launcher runs the DBusActivatable entry's action "Open" as an application action.
        self.assertIsNone(self.shell.activate_action(APP_ID, "Open", None,
                                                     token="launcher_TIME78")["error"])
        started = self.owner_pid()
        self.assertIsNotNone(started, "the bus started no program")
        self.end_started_by_bus(started)
        harness.wait_until(lambda: x11.windows_of(started), 30,
                           message="the entry's action showed no window")


class IgnoredClicksTest(ShellCase):
    def test_foreign_and_malformed_clicks_do_nothing(self):
        program = self.start_program()
        self.follow_the_desk()
        added = self.posted(self.new_chat(7))
        origin = added["notification"]["default-action-target"][1]
        loads = len(self.desk.requests())
        # (action, target) → whether GLib refuses the call before the program sees it
        cases = [
            ("foreign origin", "open-conversation",
             ("(ss)", ["/app/conversations/7", "http://127.0.0.1:1"]), False),
            ("origin with a trailing slash added", "open-conversation",
             ("(ss)", ["/app/conversations/7", origin + "/"]), False),
            ("empty path", "open-conversation", ("(ss)", ["", origin]), False),
            ("empty origin", "open-conversation", ("(ss)", ["/app/conversations/7", ""]), False),
            ("unknown notification", "open-notification", ("s", "ruvu-download-99"), False),
            ("target of another type", "open-conversation", ("s", "/app/conversations/7"), True),
            ("no target", "open-conversation", None, True),
            ("unknown action", "open-everything", ("s", "x"), True),
        ]
        for title, action, target, refused in cases:
            with self.subTest(title):
                answer = self.shell.activate_action(APP_ID, action, target, token="forged")
                self.assertEqual(answer["error"] is not None, refused, answer)
        self.program_barrier()
        paths = [r["path"] for r in self.desk.requests()[loads:]]
        self.assertNotIn("/app/conversations/7", paths)
        self.assertTrue(program.running())
        # Said once per kind, however often it came.
        log = program.stderr_text()
        self.assertEqual(log.count("a notification click with an empty path or origin was "
                                   "ignored"), 1, log[-2000:])
        self.assertEqual(log.count("a notification click for a notification this run did not "
                                   "post was ignored"), 1, log[-2000:])
        # The real click still works afterwards.
        self.assertIsNone(self.shell.click(APP_ID, added["id"])["error"])
        self.opened("/app/conversations/7", loads)


class OwnerChangeTest(ShellCase):
    def test_the_next_event_follows_the_shell_service_away_and_back(self):
        self.start_program()
        self.follow_the_desk()
        self.posted(self.new_chat(1))

        self.shell.stop()
        self.program_barrier()
        second = self.new_chat(2)
        notified = self.server.notification(body=lambda b: "Guest 12" in b, timeout=60)
        self.assertEqual(notified["hints"]["desktop-entry"], APP_ID)
        self.assertEqual(notified["summary"], "New chat · " + isolated("Northwind Outfitters"))
        self.assertTrue(second["id"] > 0)

        returned = self.started(on_bus(ShellNotifications(), self.address))
        self.program_barrier()
        third = self.new_chat(3, customer="Guest 13")
        added = returned.addition(id=lambda i: i.endswith(f"-{third['id']}"), timeout=60)
        self.assertEqual(added["notification"]["body"], isolated("Guest 13") + ": " +
                         isolated("Refund"))
        self.program_barrier()
        self.server.barrier()
        self.assertEqual(len(self.server.notifications()), 1, "the third went to the server too")


if __name__ == "__main__":
    unittest.main()
