"""The desk window of the program: size and place, the size limit, the header bar's items
in order with their spacing, margins and fonts, and the web view below it.

Geometry comes from the accessibility tree (window coordinates) and from the X server.
"""

from __future__ import annotations

import tempfile
import unittest
from pathlib import Path

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

from harness import (APP_TITLE, DeskServer, RuvuProcess, find_frame, find_node,  # noqa: E402
                     label_texts, wait_until)
from x11 import resize_window, screenshot, window_geometry, x_property  # noqa: E402

SCREEN = (1600, 1000)  # tests/e2e/run-in-session
CONNECTED = "Connected · chats and tickets"

# The header bar's items in order: (role, name); a callable tests the name, None takes any
# (the notification switch's title follows the notification state).
HEADER = [
    ("label", "KELDAN Ruvu"),
    ("status bar", CONNECTED),  # a label whose new texts a screen reader announces
    ("filler", None),
    ("label", lambda name: name.startswith("● ")),
    ("push button", None),
    ("push button", "Test alert"),
    ("push button", "Connection settings"),
]


def extents(node) -> tuple[int, int, int, int]:
    """x, y, width, height relative to the window. (Screen positions are taken: the
    page's nodes live in the web process, whose window positions are its own.)"""
    import pyatspi

    window = node
    while window.getRole() != pyatspi.ROLE_FRAME:
        window = window.parent
    origin = window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x - origin.x, box.y - origin.y, box.width, box.height


def text_attributes(node) -> dict:
    text = node.queryText()
    run = text.getAttributeRun(0, False)[0]
    return dict(item.split(":", 1) for item in run)


def darkest(image: GdkPixbuf.Pixbuf, box: tuple[int, int, int, int]) -> int:
    """The lowest grey level (0-255) inside box of a screenshot."""
    x, y, width, height = box
    area = image.new_subpixbuf(x, y, width, height)
    pixels = area.get_pixels()
    stride, channels = area.get_rowstride(), area.get_n_channels()
    lowest = 255
    for row in range(height):
        for column in range(width):
            offset = row * stride + column * channels
            r, g, b = pixels[offset], pixels[offset + 1], pixels[offset + 2]
            lowest = min(lowest, (r * 299 + g * 587 + b * 114) // 1000)
    return lowest


class WindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        cls.desk = DeskServer(auto_sign_in=True).start()
        cls.app = RuvuProcess(service_url=cls.desk.base_url).start()
        cls.frame = find_frame(process=cls.app, timeout=30)
        wait_until(lambda: cls.app.ensure_running() and CONNECTED in label_texts(cls.frame), 40)

    @classmethod
    def tearDownClass(cls) -> None:
        cls.app.close()
        cls.desk.close()

    def parts(self):
        """The menu bar, the header bar and the web view's container, top to bottom."""
        root = self.frame.getChildAtIndex(0)
        children = [root.getChildAtIndex(i) for i in range(root.childCount)]
        self.assertEqual([c.getRoleName() for c in children], ["menu bar", "filler", "filler"])
        return children

    def web_area(self):
        """The web content's own node (WebKit's node for the view itself spans the whole
        window; the page's root below it has the view's real place)."""
        web = self.parts()[2]
        self.assertEqual(web.childCount, 1)
        return web.getChildAtIndex(0)

    def header_items(self):
        header = self.parts()[1]
        return [header.getChildAtIndex(i) for i in range(header.childCount)]

    def header_label(self, name):
        label = (find_node(self.parts()[1], "label", name)
                 or find_node(self.parts()[1], "status bar", name))
        self.assertIsNotNone(label, f"no header label {name!r}")
        return label

    def test_1_opens_centred_at_1240_by_820(self):
        geometry = window_geometry(APP_TITLE)
        self.assertEqual((geometry["width"], geometry["height"]), (1240, 820))
        self.assertEqual((geometry["x"], geometry["y"]),
                         ((SCREEN[0] - 1240) // 2, (SCREEN[1] - 820) // 2))

    def test_2_cannot_be_made_smaller_than_600_by_600(self):
        hints = x_property(window_geometry(APP_TITLE)["id"], "WM_NORMAL_HINTS")
        self.assertIn("program specified minimum size: 600 by 600", hints)

    def test_2b_a_regular_window_with_the_programs_icon_and_class(self):
        window = window_geometry(APP_TITLE)["id"]
        self.assertIn('"com.keldanruvu.Ruvu"', x_property(window, "WM_CLASS"))
        self.assertIn("Icon (64 x 64)", x_property(window, "_NET_WM_ICON"))
        self.assertNotIn("SKIP_TASKBAR", x_property(window, "_NET_WM_STATE"))
        self.assertIn("_NET_WM_WINDOW_TYPE_NORMAL", x_property(window, "_NET_WM_WINDOW_TYPE"))

    def test_3_header_items_in_order_with_their_texts_and_kinds(self):
        items = [(i.getRoleName(), i.name) for i in self.header_items()]
        self.assertEqual(len(items), len(HEADER), items)
        for place, ((role, name), (expected_role, expected_name)) in enumerate(zip(items, HEADER)):
            with self.subTest(place=place, role=expected_role, name=expected_name):
                self.assertEqual(role, expected_role)
                if callable(expected_name):
                    self.assertTrue(expected_name(name), name)
                elif expected_name is not None:
                    self.assertEqual(name, expected_name)
        gear = find_node(self.parts()[1], "push button", "Connection settings")
        self.assertEqual(gear.description, "Connection settings")  # the tool tip

    def test_4_header_geometry_at_full_and_at_smallest_size(self):
        window = window_geometry(APP_TITLE)
        try:
            for width, height in ((1240, 820), (600, 600), (900, 700)):
                with self.subTest(size=(width, height)):
                    resize_window(window["id"], width, height)
                    wait_until(lambda: extents(self.parts()[1])[2] == width - 36, 10)
                    self.check_layout(width, height)
        finally:
            resize_window(window["id"], 1240, 820)

    def check_layout(self, width: int, height: int) -> None:
        menu_bar, header = (extents(p) for p in self.parts()[:2])
        web = extents(self.web_area())
        self.assertEqual(menu_bar[1], 0)
        self.assertEqual(header, (18, menu_bar[3] + 10, width - 36, 32), "header bar")
        self.assertEqual(web, (0, header[1] + 32 + 10, width, height - header[1] - 42), "web view")
        items = [(i.getRoleName(), i.name, extents(i)) for i in self.header_items()]
        boxes = []
        for (role, _, box), following in zip(items, items[1:] + [None]):
            if role == "filler" and box[2] == 1 and following and following[2][0] - box[0] == 14:
                box = (box[0], box[1], 0, box[3])  # GTK reports an empty box as 1 wide
            boxes.append(box)
        self.assertEqual(boxes[0][0], 18)
        for (left_role, left_name, _), left, right in zip(items, boxes, boxes[1:]):
            with self.subTest(gap_after=(left_role, left_name)):
                self.assertEqual(right[0] - (left[0] + left[2]), 14, f"{left} then {right}")
        last = boxes[-1]
        self.assertEqual(last[0] + last[2], width - 18)
        for (role, name, _), box in zip(items, boxes):
            with self.subTest(within_the_header=(role, name)):
                self.assertGreaterEqual(box[1], header[1])
                self.assertLessEqual(box[1] + box[3], header[1] + 32)

    def test_5_fonts_and_colours_of_the_labels(self):
        title = self.header_label("KELDAN Ruvu")
        status = self.header_label(CONNECTED)
        alerts = self.header_label(lambda name: name.startswith("● "))
        self.assertEqual(text_attributes(title), {"weight": "600", "size": "14", "direction": "ltr"})
        self.assertEqual(text_attributes(status)["size"], "12")
        self.assertEqual(text_attributes(status)["weight"], "400")
        self.assertEqual(text_attributes(alerts)["size"], "12")
        self.assertEqual(text_attributes(alerts)["weight"], "600")

        # The status text is drawn in the theme's dim colour: lighter than the title.
        window = window_geometry(APP_TITLE)
        with tempfile.TemporaryDirectory() as folder:
            shot = screenshot(Path(folder) / "window.png", window["id"])
            image = GdkPixbuf.Pixbuf.new_from_file(str(shot))
        self.assertGreater(darkest(image, extents(status)), darkest(image, extents(title)) + 40)

    def test_6_the_page_fills_the_web_view(self):
        import pyatspi

        web = self.web_area()
        document = None
        for node in _walk(web):
            if node.getRole() == pyatspi.ROLE_DOCUMENT_WEB:
                document = node
                break
        self.assertIsNotNone(document, "no web document")
        self.assertEqual(document.name, "Demo desk")
        self.assertEqual(extents(document)[2], extents(web)[2])


def _walk(root, limit: int = 400):
    queue, seen = [root], 0
    while queue and seen < limit:
        node = queue.pop(0)
        seen += 1
        yield node
        queue.extend(node.getChildAtIndex(i) for i in range(node.childCount))


if __name__ == "__main__":
    unittest.main()
