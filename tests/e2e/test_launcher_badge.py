"""The launcher badge: the com.canonical.Unity.LauncherEntry Update signals that
tests/drivers/launcher_badge_driver sends, as a listener on the session bus records them."""

from __future__ import annotations

import json
import os
import subprocess
import tempfile
import unittest
from pathlib import Path

from launcher_listener import ListenerProcess

APP_URI = "application://com.keldanruvu.Ruvu.desktop"
OBJECT_PATH = "/com/keldanruvu/Ruvu"


class LauncherBadgeTest(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory(prefix="ruvu-badge-")
        self.addCleanup(self._dir.cleanup)
        self.listener = ListenerProcess(Path(self._dir.name) / "updates.jsonl")
        self.addCleanup(self.listener.stop)

    def set_labels(self, *labels, application: bool = True) -> list[dict]:
        """Runs the driver on the labels (None for no label); returns its lines."""
        driver = str(Path(os.environ["RUVU_DRIVERS"]) / "launcher_badge_driver")
        argv = [driver] + ([] if application else ["--no-application"])
        argv += [json.dumps(label) for label in labels]
        done = subprocess.run(argv, capture_output=True, text=True, timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = [json.loads(line) for line in done.stdout.splitlines()]
        self.assertEqual(lines[-1], {"event": "done", "application": application})
        return lines[:-1]

    def updates(self, count: int) -> list[dict]:
        return self.listener.wait_for(lambda r: True, count)

    def test_a_count_shows_and_clearing_hides_it(self):
        self.set_labels("3", "12", None)
        updates = self.updates(3)
        self.assertEqual([u["properties"] for u in updates],
                         [{"count": 3, "count-visible": True},
                          {"count": 12, "count-visible": True},
                          {"count": 0, "count-visible": False}])
        for update in updates:
            self.assertEqual(update["app_uri"], APP_URI)
            self.assertEqual(update["path"], OBJECT_PATH)
            self.assertEqual(update["types"], {"count": "x", "count-visible": "b"})

    def test_only_a_whole_number_is_a_count(self):
        cases = [("0", 0), ("7", 7), ("-5", -5), ("9223372036854775807", 9223372036854775807),
                 ("", None), ("x", None), ("3 ", None), (" 3", None), ("+3", None),
                 ("1.5", None), ("99999999999999999999", None), (None, None)]
        lines = self.set_labels(*(label for label, _ in cases))
        self.assertEqual([(line["label"], line["count"]) for line in lines], cases)
        updates = self.updates(len(cases))
        for (label, count), update in zip(cases, updates):
            with self.subTest(label=label):
                expected = ({"count": count, "count-visible": True} if count is not None
                            else {"count": 0, "count-visible": False})
                self.assertEqual(update["properties"], expected)

    def test_the_badge_also_goes_out_without_a_registered_application(self):
        self.set_labels("4", None, application=False)
        self.assertEqual([u["properties"] for u in self.updates(2)],
                         [{"count": 4, "count-visible": True},
                          {"count": 0, "count-visible": False}])


if __name__ == "__main__":
    unittest.main()
