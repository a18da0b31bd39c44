"""The settings file: $XDG_CONFIG_HOME/keldan-ruvu/settings.ini, group [Settings].

Texts come back exactly as stored (surrounding white space, tabs and line breaks
included); a broken file keeps the keys that still read line by line, is moved aside
before the next write and never stops the program; and a write changes its one key and
nothing else, replacing the file in one step.
"""

from __future__ import annotations

import os
import stat
import tempfile
import unittest
from pathlib import Path

import gi

gi.require_version("GLib", "2.0")
from gi.repository import GLib  # noqa: E402

from drivers import SettingsProbe  # noqa: E402
from harness import DeskServer, RuvuProcess, find_frame, label_texts, wait_until  # noqa: E402

TEXTS = [
    "https://desk.example",
    "  two leading spaces",
    "two trailing spaces  ",
    " both sides ",
    "\ttabs around\t",
    "a line\nbreak",
    "ends with a line break\n",
    "\r\n",
    "back\\slash and a literal \\s",
    "middle dot · and ellipsis …",
    "",
    "#not a comment",
    "[not a group]",
    "key=value",
]


class SettingsStoreTest(unittest.TestCase):
    def setUp(self) -> None:
        self._home = tempfile.TemporaryDirectory(prefix="ruvu-settings-")
        self.addCleanup(self._home.cleanup)
        self.home = Path(self._home.name)
        self.path = self.home / "config" / "keldan-ruvu" / "settings.ini"
        self.store = self.start_probe()

    def start_probe(self, **env_changes) -> SettingsProbe:
        """A settings probe in the test's home (env_changes on its environment)."""
        probe = SettingsProbe(self.home, env_changes).start()
        self.addCleanup(self._stop_probe, probe)
        return probe

    def _stop_probe(self, probe: SettingsProbe) -> None:
        self.assertEqual(probe.stop(), 0, probe.stderr_text())

    def write(self, content: bytes | str) -> None:
        self.path.parent.mkdir(parents=True, exist_ok=True)
        self.path.write_bytes(content.encode() if isinstance(content, str) else content)

    def keyfile(self) -> GLib.KeyFile:
        keyfile = GLib.KeyFile()
        keyfile.load_from_file(str(self.path), GLib.KeyFileFlags.KEEP_COMMENTS)
        return keyfile

    def test_texts_come_back_exactly_as_stored(self):
        for text in TEXTS:
            with self.subTest(text=text):
                self.store.set_string("serviceURL", text)
                self.assertEqual(self.store.string("serviceURL"), text)
                # Any key-file reader sees the same text.
                self.assertEqual(self.keyfile().get_string("Settings", "serviceURL"), text)

    def test_texts_written_by_another_key_file_writer_are_read_exactly(self):
        for text in TEXTS:
            with self.subTest(text=text):
                keyfile = GLib.KeyFile()
                keyfile.set_string("Settings", "serviceURL", text)
                self.write(keyfile.to_data()[0])
                self.assertEqual(self.store.string("serviceURL"), text)

    def test_a_fresh_store_gets_one_group_with_the_one_key_set(self):
        self.assertEqual(self.store.string("serviceURL"), None)
        self.assertFalse(self.store.boolean("notificationsEnabled"))
        self.assertFalse(self.path.exists(), "reading writes nothing")

        written = self.store.set_bool("notificationsEnabled", True)
        self.assertEqual(written, str(self.path))
        self.assertEqual(self.path.read_text(), "[Settings]\nnotificationsEnabled=true\n")
        self.assertEqual(stat.S_IMODE(self.path.parent.stat().st_mode), 0o700)
        self.assertEqual(stat.S_IMODE(self.path.stat().st_mode), 0o600)

        self.store.set_bool("notificationsEnabled", False)
        self.assertEqual(self.path.read_text(), "[Settings]\nnotificationsEnabled=false\n")

    def test_booleans(self):
        cases = [("true", True), ("false", False), ("maybe", False), ("", False), (None, False)]
        for stored, expected in cases:
            with self.subTest(stored=stored):
                lines = ["[Settings]"] + ([] if stored is None else [f"cloudRelease015={stored}"])
                self.write("\n".join(lines) + "\n")
                self.assertIs(self.store.boolean("cloudRelease015"), expected)

    def test_a_write_changes_only_its_own_key(self):
        original = (
            "# kept by hand\n"
            "[Settings]\n"
            "serviceURL=\\s\\shttps://desk.example/  \n"
            "notificationsEnabled=true\n"
            "somethingElse=42\n"
            "\n"
            "[Other]\n"
            "colour=blue\n"
        )
        self.write(original)
        before = self.keyfile()
        self.store.set_bool("cloudRelease015", True)
        after = self.keyfile()
        for group in before.get_groups()[0]:
            for key in before.get_keys(group)[0]:
                with self.subTest(group=group, key=key):
                    self.assertEqual(after.get_value(group, key), before.get_value(group, key))
        self.assertEqual(after.get_string("Settings", "serviceURL"), "  https://desk.example/  ")
        self.assertTrue(after.get_boolean("Settings", "cloudRelease015"))
        self.assertIn("# kept by hand", self.path.read_text())
        self.assertEqual(sorted(after.get_keys("Settings")[0]),
                         ["cloudRelease015", "notificationsEnabled", "serviceURL", "somethingElse"])

    def test_a_broken_file_reads_as_no_keys_and_is_replaced_by_the_key_written(self):
        cases = {
            "binary": b"\x00\xff\xfe garbage \x01\x02",
            "no group": b"serviceURL=https://desk.example\n",
            "unclosed group": b"[Settings\nserviceURL=https://desk.example\n",
            "invalid UTF-8 value": b"[Settings]\nserviceURL=https://\xff\xfe.example\n",
            "empty": b"",
        }
        for name, content in cases.items():
            with self.subTest(name):
                self.write(content)
                self.assertIsNone(self.store.string("serviceURL"))
                self.assertFalse(self.store.boolean("notificationsEnabled"))
                self.store.set_bool("cloudRelease015", True)
                self.assertIs(self.store.boolean("cloudRelease015"), True)
                after = self.keyfile()
                if name == "invalid UTF-8 value":
                    # A well-formed file whose one value is unreadable: that key reads as
                    # absent, and the file keeps it.
                    self.assertEqual(after.get_keys("Settings")[0], ["serviceURL", "cloudRelease015"])
                else:
                    self.assertEqual(after.get_groups()[0], ["Settings"])
                    self.assertEqual(after.get_keys("Settings")[0], ["cloudRelease015"])
                    self.assertNotIn(b"garbage", self.path.read_bytes())

    def test_a_folder_in_place_of_the_file_reads_as_no_keys_and_is_moved_aside(self):
        self.path.mkdir(parents=True)  # a folder where the file should be
        (self.path / "inside").write_text("kept")
        self.assertIsNone(self.store.string("serviceURL"))
        self.store.set_string("serviceURL", "https://desk.example")
        self.assertEqual(self.store.string("serviceURL"), "https://desk.example")
        aside = list(self.path.parent.glob("settings.ini.damaged-*"))
        self.assertEqual(len(aside), 1, os.listdir(self.path.parent))
        self.assertEqual((aside[0] / "inside").read_text(), "kept")

    def test_a_write_replaces_the_file_in_one_step(self):
        self.store.set_string("serviceURL", "https://one.example")
        first = self.path.stat().st_ino
        self.store.set_string("serviceURL", "https://two.example")
        self.assertNotEqual(self.path.stat().st_ino, first, "written in place instead of renamed")
        self.assertEqual(os.listdir(self.path.parent), ["settings.ini"], "a temporary file was left")
        self.assertEqual(self.store.string("serviceURL"), "https://two.example")

    def test_without_xdg_config_home_the_file_is_under_dot_config(self):
        probe = self.start_probe(XDG_CONFIG_HOME=None)
        self.assertEqual(probe.path(), str(self.home / ".config" / "keldan-ruvu" / "settings.ini"))
        probe.set_bool("notificationsEnabled", True)
        self.assertTrue((self.home / ".config" / "keldan-ruvu" / "settings.ini").exists())
        self.assertFalse(self.path.exists())


class ProgramSettingsTest(unittest.TestCase):
    def home_with_settings(self, content: bytes) -> Path:
        """A home for the program whose settings file is `content`, written by hand."""
        home = tempfile.TemporaryDirectory(prefix="ruvu-home-")
        self.addCleanup(home.cleanup)
        path = Path(home.name) / "config" / "keldan-ruvu" / "settings.ini"
        path.parent.mkdir(parents=True)
        path.write_bytes(content)
        return Path(home.name)

    def test_the_program_keeps_the_stored_address_and_everything_it_does_not_set(self):
        with DeskServer(auto_sign_in=True) as desk:
            address = f"  {desk.base_url}\t\n"
            keyfile = GLib.KeyFile()
            keyfile.set_string("Settings", "serviceURL", address)
            keyfile.set_boolean("Settings", "cloudRelease015", True)  # no move to the cloud
            keyfile.set_string("Settings", "unrelated", "kept")
            keyfile.set_string("Elsewhere", "colour", "blue")
            keyfile.set_comment(None, None, " written by hand")
            home = self.home_with_settings(keyfile.to_data()[0].encode())
            with RuvuProcess(home=home) as app:
                frame = find_frame(process=app, timeout=30)
                # The address is used trimmed ...
                wait_until(lambda: app.ensure_running() and
                           "Connected · chats and tickets" in label_texts(frame), 40)
                app.barrier()
                after = GLib.KeyFile()
                after.load_from_file(str(app.settings_path), GLib.KeyFileFlags.KEEP_COMMENTS)
                # ... and stays stored as it was, next to what the program does not know.
                self.assertEqual(after.get_string("Settings", "serviceURL"), address)
                self.assertEqual(after.get_string("Settings", "unrelated"), "kept")
                self.assertEqual(after.get_string("Elsewhere", "colour"), "blue")
                self.assertTrue(after.get_boolean("Settings", "cloudRelease015"))
                self.assertNotIn("notificationsEnabled", after.get_keys("Settings")[0])
                self.assertIn("written by hand", app.settings_text())

    def test_the_program_starts_on_a_broken_settings_file(self):
        broken = b"\x00\xff[Settings\nserviceURL=\xfe\n"
        home = self.home_with_settings(broken)
        with RuvuProcess(home=home) as app:
            find_frame(process=app, timeout=30)
            wait_until(lambda: "cloudRelease015=true" in app.settings_text(), 10)
            app.barrier()
            self.assertEqual(app.settings_text(), "[Settings]\ncloudRelease015=true\n")
            app.ensure_running()
            # What was there is kept beside it, byte for byte.
            aside = list(app.settings_path.parent.glob("settings.ini.damaged-*"))
            self.assertEqual([p.read_bytes() for p in aside], [broken])

    def test_a_damaged_or_oversized_file_keeps_the_desk_address_and_the_notification_switch(self):
        # (cloudRelease015: the one-time move of loopback addresses to the cloud is done)
        cases = [
            ("a stray line from a hand edit",
             lambda url: (f"[Settings]\nserviceURL={url}\nnotificationsEnabled=false\n"
                          "a stray line from a hand edit\ncloudRelease015=true\n")),
            # Over 64 KiB: only the desk and the switch are taken from it, not the zoom.
            ("a file over 64 KiB",
             lambda url: (f"[Settings]\nserviceURL={url}\nnotificationsEnabled=false\n"
                          "cloudRelease015=true\nzoomLevel=2\n# " + "x" * (70 * 1024) + "\n")),
        ]
        for name, contents in cases:
            with self.subTest(name), DeskServer(auto_sign_in=True) as desk:
                original = contents(desk.base_url).encode()
                home = self.home_with_settings(original)
                with RuvuProcess(home=home) as app:
                    find_frame(process=app, timeout=30)
                    # The self-hosted desk, not the cloud desk, is the one loaded.
                    wait_until(lambda: app.ensure_running() and any(
                        r["path"].startswith("/app") for r in desk.requests()),
                        40, message="the stored desk was not loaded")
                    # The file that did not read as a whole is moved aside at the next write.
                    wait_until(
                        lambda: list(app.settings_path.parent.glob("settings.ini.damaged-*")),
                        10, message="the file was not moved aside")
                    app.barrier()
                    kept = GLib.KeyFile()
                    kept.load_from_file(str(app.settings_path), GLib.KeyFileFlags.NONE)
                    self.assertEqual(kept.get_string("Settings", "serviceURL"), desk.base_url)
                    self.assertFalse(kept.get_boolean("Settings", "notificationsEnabled"))
                    self.assertNotIn("zoomLevel", kept.get_keys("Settings")[0])
                    aside = list(app.settings_path.parent.glob("settings.ini.damaged-*"))
                    self.assertEqual([p.read_bytes() for p in aside], [original])


class StartUpOnOurPathsTest(unittest.TestCase):
    """Whatever is found at one of the program's own files (the settings, the autostart
    entry, the list of downloads under way) never holds start-up: the window comes."""

    PATHS = {
        "settings": Path("config") / "keldan-ruvu" / "settings.ini",
        "autostart entry": Path("config") / "autostart" / "com.keldanruvu.Ruvu.desktop",
        "downloads under way": Path("data") / "keldan-ruvu" / "downloads-under-way",
    }

    @staticmethod
    def fifo(path: Path) -> None:
        os.mkfifo(path)

    @staticmethod
    def folder(path: Path) -> None:
        path.mkdir()

    @staticmethod
    def huge_file(path: Path) -> None:
        with open(path, "wb") as out:
            out.truncate(512 * 1024 * 1024)  # sparse: takes no room

    def test_a_fifo_a_folder_or_a_huge_file_at_each_path(self):
        for what, make in (("a FIFO", self.fifo), ("a folder", self.folder),
                           ("a huge file", self.huge_file)):
            for name, relative in self.PATHS.items():
                with self.subTest(what=what, path=name):
                    home = tempfile.TemporaryDirectory(prefix="ruvu-home-")
                    self.addCleanup(home.cleanup)
                    path = Path(home.name) / relative
                    path.parent.mkdir(parents=True, exist_ok=True)
                    make(path)
                    with RuvuProcess(home=Path(home.name)) as app:
                        find_frame(process=app, timeout=30)
                        app.barrier()
                        self.assertTrue(app.ensure_running())


if __name__ == "__main__":
    unittest.main()
