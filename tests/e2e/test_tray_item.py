"""The tray item as a StatusNotifierItem: a StatusNotifierWatcher of the test's own on the
session bus takes the item's registration, then the item's properties and its menu
(com.canonical.dbusmenu) are read, its drawn images looked at, and an entry or the item
itself is clicked, as a tray host would.
"""

from __future__ import annotations

import unittest
from pathlib import Path

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from drivers import DesktopProbe  # noqa: E402
from harness import SANITIZED, DeskServer, RuvuProcess, find_frame, wait_until  # noqa: E402
from notification_server import NotificationServer  # noqa: E402
from status_notifier_watcher import StatusNotifierWatcher  # noqa: E402

# The first line says whether chats arrive (here as made, before any check) and cannot be
# chosen.
TRAY_MENU = [
    ("Sign in to receive chats and tickets", None),
    None,
    ("Open KELDAN Ruvu", None),
    ("Notifications", "checkmark"),
    ("Connection…", None),
    ("Start at Login", "checkmark"),
    ("Keep New Chats on Screen", "checkmark"),
    None,
    ("Quit KELDAN Ruvu", None),
]


# How long a host waits for the item's answer: the sanitized build, which unwinds every
# allocation, can hold its main loop for seconds while the page reloads.
CALL_TIMEOUT_MS = 30000 if SANITIZED else 5000


class TrayClient:
    """What a tray host reads of one registered item."""

    def __init__(self, sender: str, path: str) -> None:
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.sender, self.path = sender, path

    def _call(self, path, interface, method, args, signature):
        return self.bus.call_sync(self.sender, path, interface, method,
                                  GLib.Variant(signature, args) if signature else None, None,
                                  Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None).unpack()

    def properties(self) -> dict:
        return self._call(self.path, "org.freedesktop.DBus.Properties", "GetAll",
                          ("org.kde.StatusNotifierItem",), "(s)")[0]

    def menu(self) -> list[tuple[int, dict]]:
        """The top-level menu entries as (id, properties)."""
        menu = self.properties()["Menu"]
        _, (_, _, children) = self._call(menu, "com.canonical.dbusmenu", "GetLayout",
                                         (0, -1, []), "(iias)")
        return [(child[0], child[1]) for child in children]

    def look(self) -> tuple:
        """What the tray shows of whether chats arrive: the item's status and label, and its
        menu's first line and whether that line can be chosen."""
        props = self.properties()
        first = self.menu()[0][1]
        return props["Status"], props["XAyatanaLabel"], first.get("label"), first.get("enabled", True)

    def wait_for_look(self, expected: tuple, timeout: float = 30) -> None:
        wait_until(lambda: self.look() == expected, timeout,
                   message=f"the tray never looked {expected}; it looks {self.look()}")

    def pixmap(self, name: str = "IconPixmap", size: int = 22) -> tuple[int, int, bytes]:
        """The item's image of `size` pixels as (width, height, ARGB bytes)."""
        for width, height, data in self.properties()[name]:
            if width == size:
                return width, height, bytes(data)
        raise AssertionError(f"no {size} px image in {name}")

    def call_item(self, method: str, args: tuple = (), signature: str | None = None):
        return self._call(self.path, "org.kde.StatusNotifierItem", method, args, signature)

    def click(self, entry_id: int) -> None:
        menu = self.properties()["Menu"]
        self._call(menu, "com.canonical.dbusmenu", "Event",
                   (entry_id, "clicked", GLib.Variant("s", ""), 0), "(isvu)")


def entries(menu: list[tuple[int, dict]]) -> list:
    return [None if props.get("type") == "separator" else (props.get("label"), props.get("toggle-type"))
            for _, props in menu]


def argb_at(image: tuple[int, int, bytes], x: int, y: int) -> tuple[int, int, int, int]:
    width, _, data = image
    offset = (y * width + x) * 4
    return tuple(data[offset:offset + 4])


def badge_red(image: tuple[int, int, bytes], rows: range) -> int:
    """How many opaque pixels of the badge's red lie in these rows."""
    width, _, data = image
    return sum(1 for y in rows for x in range(width)
               if (p := argb_at(image, x, y))[0] == 255 and p[1] > 180 and p[2] < 110 and p[3] < 110)


def entry_id(menu: list[tuple[int, dict]], **wanted) -> int:
    """The id of the one entry whose properties include `wanted` (label=…, toggle_type=…)."""
    wanted = {k.replace("_", "-"): v for k, v in wanted.items()}
    found = [entry for entry, props in menu if all(props.get(k) == v for k, v in wanted.items())]
    if len(found) != 1:
        raise AssertionError(f"{len(found)} entries with {wanted}: {menu}")
    return found[0]


class TrayItemTest(unittest.TestCase):
    def setUp(self) -> None:
        self.watcher = StatusNotifierWatcher().start()
        self.addCleanup(self.watcher.close)

    def registered(self) -> TrayClient:
        item = self.watcher.wait_for("RegisterStatusNotifierItem", timeout=15)
        return TrayClient(item["sender"], item["path"])

    def test_properties_label_and_menu_of_the_item(self):
        with DesktopProbe() as probe:
            tray = self.registered()
            props = tray.properties()
            expected = {"Id": "com.keldanruvu.Ruvu", "Category": "ApplicationStatus",
                        "Status": "Active", "Title": "KELDAN Ruvu", "IconName": "keldan-ruvu",
                        "IconAccessibleDesc": "KELDAN Ruvu", "XAyatanaLabel": "",
                        "AttentionIconName": "", "AttentionIconPixmap": [],
                        "ItemIsMenu": False, "ToolTip": ("", [], "KELDAN Ruvu", "")}
            self.assertEqual({k: props.get(k) for k in expected}, expected)
            icon = Path(props["IconThemePath"]) / "keldan-ruvu.svg"
            self.assertTrue(icon.is_file(), icon)
            self.assertIn("<svg", icon.read_text())

            for title in (" 3", " 12", ""):
                with self.subTest(label=title):
                    probe.send("tray-title", title=title)
                    probe.barrier()
                    self.assertEqual(tray.properties()["XAyatanaLabel"], title)

            menu = tray.menu()
            self.assertEqual(entries(menu), TRAY_MENU)
            notifications = dict(menu)[entry_id(menu, label="Notifications")]
            self.assertEqual(notifications["toggle-state"], 1)
            self.assertIs(menu[0][1].get("enabled"), False, "the status line cannot be chosen")
            self.assertNotIn("enabled", dict(menu)[entry_id(menu, label="Open KELDAN Ruvu")])
            self.assertFalse(any("shortcut" in props for _, props in menu), "no shortcuts in the tray")

    def test_the_count_is_drawn_into_the_image_the_hosts_draw(self):
        with DesktopProbe() as probe:
            tray = self.registered()
            plain = tray.pixmap()
            self.assertEqual(plain[:2], (22, 22))
            self.assertEqual(badge_red(plain, range(0, 22)), 0)
            sizes = sorted(w for w, h, _ in tray.properties()["IconPixmap"])
            self.assertEqual(sizes, [16, 22, 24, 32, 48, 64])
            drawn = {}
            for count in (1, 2, 99, 100, 250):
                probe.send("tray-count", count=count)
                probe.barrier()
                props = tray.properties()
                with self.subTest(count=count):
                    # No name, so that every host draws the pixmap with the badge.
                    self.assertEqual(props["IconName"], "")
                    drawn[count] = tray.pixmap()
                    self.assertNotEqual(drawn[count], plain)
                    # The badge's red in the lower half, the icon itself above it as it was.
                    self.assertGreater(badge_red(drawn[count], range(11, 22)), 20)
                    self.assertEqual(argb_at(drawn[count], 5, 5), argb_at(plain, 5, 5))
            self.assertNotEqual(drawn[1], drawn[2])
            self.assertNotEqual(drawn[2], drawn[99])
            self.assertEqual(drawn[100], drawn[250], "above 99 the badge says 99+")
            probe.send("tray-count", count=0)
            probe.barrier()
            self.assertEqual(tray.properties()["IconName"], "keldan-ruvu")
            self.assertEqual(tray.pixmap(), plain)

    def test_the_attention_look_is_the_image_itself_and_the_attention_icon_only_then(self):
        with DesktopProbe() as probe:
            tray = self.registered()
            plain = tray.pixmap()
            cases = [
                # (attention, count): status, icon name, attention icon name
                ((True, 0), ("NeedsAttention", "keldan-ruvu-attention", "keldan-ruvu-attention")),
                ((True, 4), ("NeedsAttention", "", "")),
                ((False, 4), ("Active", "", "")),
                ((False, 0), ("Active", "keldan-ruvu", "")),
            ]
            for (attention, count), (status, name, attention_name) in cases:
                probe.send("tray-attention", on=attention)
                probe.send("tray-count", count=count)
                probe.barrier()
                props = tray.properties()
                with self.subTest(attention=attention, count=count):
                    self.assertEqual((props["Status"], props["IconName"], props["AttentionIconName"]),
                                     (status, name, attention_name))
                    if attention:
                        # The main image shows the mark too, for hosts that never draw the
                        # attention icon; the attention image is the same.
                        self.assertEqual(props["AttentionIconPixmap"], props["IconPixmap"])
                        self.assertNotEqual(tray.pixmap(), plain)
                    else:
                        self.assertEqual(props["AttentionIconPixmap"], [])
            self.assertEqual(tray.pixmap(), plain)

    def test_the_words_are_the_title_and_the_tool_tip(self):
        with DesktopProbe() as probe:
            tray = self.registered()
            for words, tool_tip in (("2 unseen · Connected · chats and tickets",
                                     "2 unseen · Connected · chats and tickets"),
                                    ("Not receiving chats · <Desk> & co",
                                     "Not receiving chats · &lt;Desk&gt; &amp; co")):
                with self.subTest(words=words):
                    probe.send("tray-words", text=words)
                    probe.barrier()
                    props = tray.properties()
                    self.assertEqual(props["Title"], words)
                    self.assertEqual(props["ToolTip"], ("", [], "KELDAN Ruvu", tool_tip))

    def test_a_click_on_the_item_brings_the_window_up_as_a_second_launch_does(self):
        with DesktopProbe() as probe:
            tray = self.registered()
            mark = probe.mark()
            tray.call_item("ProvideXdgActivationToken", ("token-of-the-host",), "(s)")
            tray.call_item("Activate", (10, 10), "(ii)")
            probe.wait_for("reopen", after=mark)
            for method in ("ContextMenu", "SecondaryActivate"):
                tray.call_item(method, (10, 10), "(ii)")
            tray.call_item("Scroll", (1, "vertical"), "(is)")
            probe.barrier()
            self.assertEqual(len(probe.events("reopen", after=mark)), 1,
                             "only Activate brings the window up")

    def test_a_click_on_an_entry_sends_its_command_and_leaves_the_check_mark_to_the_program(self):
        with DesktopProbe() as probe:
            tray = self.registered()
            menu = tray.menu()
            for label, command in (("Open KELDAN Ruvu", "ShowInbox"),
                                   ("Notifications", "ToggleNotifications"),
                                   ("Connection…", "Connection")):
                with self.subTest(label=label):
                    mark = probe.mark()
                    tray.click(entry_id(menu, label=label))
                    probe.wait_for("command", after=mark, command=command)
            probe.barrier()
            notifications = entry_id(menu, label="Notifications")
            self.assertEqual(dict(tray.menu())[notifications]["toggle-state"], 1,
                             "the click changed the check mark by itself")

    def test_the_program_item_and_its_quit_entry(self):
        with NotificationServer(), DeskServer(auto_sign_in=True) as desk, \
                RuvuProcess(service_url=desk.base_url, notifications_enabled=True) as app:
            find_frame(process=app, timeout=30)
            tray = self.registered()
            wait_until(lambda: tray.properties()["Title"] == "Connected · chats and tickets", 30,
                       message=f"the item's title never said connected: {tray.properties()['Title']}")
            self.assertEqual(tray.properties()["ToolTip"][3], "Connected · chats and tickets")
            menu = tray.menu()
            shown = entries(menu)
            # The status line and the notification switch's title follow the program's state;
            # the rest is fixed.
            self.assertEqual(shown[1:3] + shown[4:], TRAY_MENU[1:3] + TRAY_MENU[4:])
            self.assertEqual(shown[3][1], "checkmark")
            tray.click(entry_id(menu, label="Quit KELDAN Ruvu"))
            self.assertEqual(app.wait_exit(15), 0)


if __name__ == "__main__":
    unittest.main()
