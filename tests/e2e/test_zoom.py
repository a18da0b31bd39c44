"""Zoom, end to end: the View menu's keys (Ctrl+plus, Ctrl+=, Ctrl+minus, Ctrl+0) scale the
desk page, the level is kept in the settings file under zoomLevel, and the next start
applies it; a level that does not read as a number is the actual size."""

from __future__ import annotations

import re
import tempfile
import unittest
from pathlib import Path

import harness
from x11 import focus_window, key, window_geometry

# The page's width in CSS pixels, which zooming in makes smaller, kept in a field that the
# test reads through the accessibility bus.
WIDTH_PAGE = """<!doctype html><title>Zoom</title>
<input id="width" aria-label="Page width" readonly>
<script>
const show = () => { document.getElementById("width").value = String(window.innerWidth); };
show();
setInterval(show, 100);
</script>"""


def stored_zoom(program) -> str | None:
    found = re.search(r"^zoomLevel=(.*)$", program.settings_text(), re.MULTILINE)
    return found.group(1) if found else None


class Zoom(unittest.TestCase):
    def setUp(self):
        home = tempfile.TemporaryDirectory(prefix="ruvu-zoom-")
        self.addCleanup(home.cleanup)
        self.home = Path(home.name)
        self.desk = harness.DeskServer(auto_sign_in=True).start()
        self.addCleanup(self.desk.close)
        self.desk.set_page("/app", WIDTH_PAGE)

    def started(self, **settings):
        program = harness.RuvuProcess(home=self.home, **settings).start()
        self.addCleanup(program.close)
        frame = harness.find_frame(process=program, timeout=30)
        focus_window(window_geometry(harness.APP_TITLE)["id"])
        return program, frame

    def width_field(self, frame):
        import pyatspi

        return harness.wait_for_node(frame, pyatspi.ROLE_ENTRY, "Page width", timeout=30)

    def width(self, field) -> int:
        text = harness.node_text(field)
        return int(text) if text.isdigit() else 0

    def started_at_actual_size(self):
        """Starts the program with no zoom stored; returns it, the page's width field and
        that width at the actual size."""
        program, frame = self.started(service_url=self.desk.base_url)
        field = self.width_field(frame)
        harness.wait_until(lambda: self.width(field) > 0, 10, message="the page shows no width")
        return program, field, self.width(field)

    def wait_for_width(self, field, wanted, after):
        """Waits until the page's width is `wanted` (within the engine's rounding)."""
        harness.wait_until(lambda: abs(self.width(field) - wanted) <= 2, 10,
                           message=f"after {after}: width {self.width(field)}, not {wanted}")

    def test_keys_zoom_the_page_and_the_level_is_kept_and_applied_at_start(self):
        program, field, actual = self.started_at_actual_size()
        program.barrier()
        self.assertIsNone(stored_zoom(program), "nothing is written before a zoom")

        steps = [("ctrl+plus", 1.1, "1.1"), ("ctrl+equal", 1.25, "1.25"),
                 ("ctrl+minus", 1.1, "1.1"), ("ctrl+minus", 1.0, "1"), ("ctrl+minus", 0.9, "0.9"),
                 ("ctrl+0", 1.0, "1"), ("ctrl+plus", 1.1, "1.1")]
        for keys, level, stored in steps:
            with self.subTest(keys=keys, level=level):
                key(keys)
                self.wait_for_width(field, round(actual / level), keys)
                program.barrier()
                self.assertEqual(stored_zoom(program), stored)

        program.close()
        program, frame = self.started()
        field = self.width_field(frame)
        self.wait_for_width(field, round(actual / 1.1), "a restart")
        self.assertEqual(stored_zoom(program), "1.1")

    def test_a_stored_level_is_held_to_the_range_and_a_bad_one_is_the_actual_size(self):
        program, field, actual = self.started_at_actual_size()
        program.close()

        settings = self.home / "config" / "keldan-ruvu" / "settings.ini"
        for stored, level in [("40", 3.0), ("0.01", 0.3), ("big", 1.0), ("1.5x", 1.0)]:
            with self.subTest(stored=stored):
                settings.write_text(f"[Settings]\nserviceURL={self.desk.base_url}\n"
                                    f"cloudRelease015=true\nzoomLevel={stored}\n")
                program, frame = self.started()
                field = self.width_field(frame)
                self.wait_for_width(field, round(actual / level), f"zoomLevel={stored}")
                program.close()


if __name__ == "__main__":
    unittest.main()
