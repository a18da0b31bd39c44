"""The program as a Linux desktop citizen, end to end: the desktop's wording in the header
and dialogs, Start at Login through the user's autostart folder, a --background start
that checks and notifies with no window shown, and the command line's --version and
--help."""

import os
import subprocess
import tempfile
import unittest
from pathlib import Path

import harness
import x11
from notification_server import NotificationServer
from status_notifier_watcher import StatusNotifierWatcher

CONNECTED = "Connected · chats and tickets"
AUTOSTART_NAME = "com.keldanruvu.Ruvu.desktop"


class BackgroundProcess(harness.RuvuProcess):
    """The program started as the desktop starts it at login."""

    def command_line(self):
        return [self.binary, "--background"]


def keyfile(path):
    from gi.repository import GLib

    entry = GLib.KeyFile()
    entry.load_from_file(str(path), GLib.KeyFileFlags.NONE)
    return entry


class Citizen(unittest.TestCase):
    def started(self, process):
        process.start()
        self.addCleanup(process.close)
        return process

    def labels(self, frame):
        return harness.label_texts(frame)

    def wait_for_label(self, frame, text, timeout=30):
        harness.wait_until(lambda: text in self.labels(frame), timeout,
                           message=f"no label {text!r}; labels: {self.labels(frame)!r}")

    def empty_path(self):
        """A PATH holding no desktop settings application."""
        folder = self.program_home / "bin"
        folder.mkdir(exist_ok=True)
        return str(folder)

    def setUp(self):
        home = tempfile.TemporaryDirectory(prefix="ruvu-citizen-")
        self.addCleanup(home.cleanup)
        self.program_home = Path(home.name)

    # ---- the desktop's wording

    def test_blocked_notifications_are_said_in_the_desktops_words_in_the_header(self):
        # No notification server on the bus and none to start: the desktop blocks them.
        desk = self.started(harness.DeskServer(auto_sign_in=True))
        program = self.started(harness.RuvuProcess(
            home=self.program_home, service_url=desk.base_url, notifications_enabled=True,
            extra_env={"PATH": self.empty_path()}))
        frame = harness.find_frame(process=program, timeout=30)
        self.wait_for_label(frame, "● Blocked by the desktop")
        self.assertNotIn("macOS", " ".join(self.labels(frame)))


    # ---- start at login

    def autostart_path(self):
        return self.program_home / "config" / "autostart" / AUTOSTART_NAME

    def start_at_login_item(self, program):
        app = harness.application_node(program.pid)
        return harness.wait_for_node(app, "check menu item", "Start at Login")

    def choose(self, program, item):
        """Opens the application menu by a click on its title and clicks the item."""
        import pyatspi

        frame = harness.find_frame(process=program, timeout=30)
        menu_bar = next(n for n in harness.walk(frame) if n.getRoleName() == "menu bar")
        menu = next(m for m in (menu_bar.getChildAtIndex(i) for i in range(menu_bar.childCount))
                    if m.name == "KELDAN Ruvu")
        x11.click(menu)

        def under_the_pointer():
            if not item.getState().contains(pyatspi.STATE_SHOWING):
                return False
            x11.point_at(item)
            return item.getState().contains(pyatspi.STATE_SELECTED)

        harness.wait_until(under_the_pointer, 5, 0.05, message="the menu did not open")
        x11.click(item)
        harness.wait_until(lambda: not item.getState().contains(pyatspi.STATE_SHOWING), 5,
                           message="the menu stayed open")

    def checked(self, item):
        import pyatspi
        return item.getState().contains(pyatspi.STATE_CHECKED)

    def test_start_at_login_round_trips_through_the_autostart_entry(self):
        program = self.started(harness.RuvuProcess(home=self.program_home,
                                                   service_url="http://127.0.0.1:9"))
        harness.find_frame(process=program, timeout=30)
        item = self.start_at_login_item(program)
        program.barrier()
        self.assertFalse(self.checked(item), "off on a first run")
        self.assertFalse(self.autostart_path().exists(), "nothing written unasked")

        self.choose(program, item)
        harness.wait_until(self.autostart_path().exists, 10, message="no autostart entry")
        program.barrier()
        self.assertTrue(self.checked(item))
        entry = keyfile(self.autostart_path())
        self.assertEqual(entry.get_string("Desktop Entry", "Type"), "Application")
        self.assertEqual(entry.get_string("Desktop Entry", "Name"), "KELDAN Ruvu")
        exec_line = entry.get_string("Desktop Entry", "Exec")
        self.assertTrue(exec_line.endswith(" --background"), exec_line)
        program_file = exec_line[: -len(" --background")].strip('"')
        self.assertTrue(os.path.samefile(program_file, program.binary), exec_line)
        validated = subprocess.run(["desktop-file-validate", str(self.autostart_path())],
                                   capture_output=True, text=True, timeout=30)
        self.assertEqual(validated.returncode, 0, validated.stdout + validated.stderr)

        self.choose(program, item)
        harness.wait_until(lambda: not self.autostart_path().exists(), 10,
                           message="the autostart entry stayed")
        program.barrier()
        self.assertFalse(self.checked(item))

    def test_the_mark_reads_the_autostart_entry_at_start(self):
        cases = [
            ("an entry", "[Desktop Entry]\nType=Application\nName=KELDAN Ruvu\nExec=x\n", True),
            ("an entry switched off", "[Desktop Entry]\nType=Application\nName=KELDAN Ruvu\n"
             "Exec=x\nX-GNOME-Autostart-enabled=false\n", False),
            ("a hidden entry", "[Desktop Entry]\nType=Application\nName=KELDAN Ruvu\n"
             "Exec=x\nHidden=true\n", False),
            ("a damaged file", "not a desktop entry\n", False),
        ]
        for name, text, on in cases:
            with self.subTest(name):
                self.autostart_path().parent.mkdir(parents=True, exist_ok=True)
                self.autostart_path().write_text(text)
                with harness.RuvuProcess(home=self.program_home,
                                         service_url="http://127.0.0.1:9") as program:
                    harness.find_frame(process=program, timeout=30)
                    item = self.start_at_login_item(program)
                    program.barrier()
                    self.assertEqual(self.checked(item), on)
                self.assertEqual(self.autostart_path().read_text(), text, "left as it was")

    def test_an_autostart_folder_that_cannot_be_written_leaves_the_mark_off(self):
        config = self.program_home / "config"
        config.mkdir(parents=True, exist_ok=True)
        (config / "autostart").write_text("a file where the folder should be")
        program = self.started(harness.RuvuProcess(home=self.program_home,
                                                   service_url="http://127.0.0.1:9"))
        harness.find_frame(process=program, timeout=30)
        item = self.start_at_login_item(program)
        self.choose(program, item)
        program.barrier()
        self.assertFalse(self.checked(item))
        self.assertTrue(program.running())

    # ---- --background

    def test_a_background_start_shows_no_window_but_checks_and_notifies(self):
        server = self.started(NotificationServer())
        desk = self.started(harness.DeskServer(auto_sign_in=True))
        program = self.started(BackgroundProcess(home=self.program_home,
                                                 service_url=desk.base_url,
                                                 notifications_enabled=True))
        harness.wait_until(lambda: program.ensure_running() and desk.feed_requests(signed_in=True),
                           30, message="no signed-in check")
        # The baseline is in once a second signed-in check has been made.
        count = len(desk.feed_requests(signed_in=True))
        harness.wait_until(lambda: len(desk.feed_requests(signed_in=True)) > count, 30,
                           message="checks stopped")
        desk.add_event(kind="new_chat", customer="Guest at login", path="/app/conversations/77")
        posted = server.notification(body=lambda b: "Guest at login" in b, timeout=30)
        self.assertTrue(posted["summary"].startswith("New chat"))
        program.barrier()
        self.assertEqual(x11.windows_of(program.pid), [], "no window shown")

    def test_a_background_launch_while_running_brings_nothing_forward(self):
        self.started(StatusNotifierWatcher())  # a tray: closing hides the window to it
        program = self.started(harness.RuvuProcess(home=self.program_home,
                                                   service_url="http://127.0.0.1:9"))
        harness.find_frame(process=program, timeout=30)
        window = harness.wait_until(lambda: x11.windows_of(program.pid), 20)[0]
        x11.close_window(window)
        harness.wait_until(lambda: not x11.windows_of(program.pid), 10, message="still shown")
        done = subprocess.run([program.binary, "--background"], env=program.environment(),
                              cwd=str(program.home), stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr)
        program.barrier()
        self.assertEqual(x11.windows_of(program.pid), [])

    # ---- the command line

    def run_alone(self, *arguments):
        return subprocess.run([os.environ.get("RUVU_BINARY"), *arguments],
                              env=dict(os.environ, HOME=str(self.program_home),
                                       XDG_CONFIG_HOME=str(self.program_home / "config")),
                              capture_output=True, text=True, timeout=30)

    def test_version_and_help_answer_and_exit(self):
        version = self.run_alone("--version")
        self.assertEqual((version.returncode, version.stdout), (0, "KELDAN Ruvu 0.1.5\n"))
        shown = self.run_alone("--help")
        self.assertEqual(shown.returncode, 0, shown.stderr)
        for option in ("--background", "--version", "--help"):
            self.assertIn(option, shown.stdout)
        wrong = self.run_alone("--no-such-option")
        self.assertNotEqual(wrong.returncode, 0)
        self.assertFalse((self.program_home / "config" / "keldan-ruvu").exists(),
                         "nothing written by an answer on the command line")


if __name__ == "__main__":
    unittest.main()
