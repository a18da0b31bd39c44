"""The launcher badge: the com.canonical.Unity.LauncherEntry Update signals that
tests/drivers/launcher_badge_driver sends, as a listener on the session bus records them."""

from __future__ import annotations

import unittest

from drivers import LauncherBadgeDriver
from launcher_listener import LauncherListener

APP_URI = "application://com.keldanruvu.Ruvu.desktop"
OBJECT_PATH = "/com/keldanruvu/Ruvu"
HIDDEN = {"count": 0, "count-visible": False}


def shown(count: int) -> dict:
    return {"count": count, "count-visible": True}


class LauncherBadgeTest(unittest.TestCase):
    def setUp(self):
        self.listener = LauncherListener().start()
        self.addCleanup(self.listener.close)

    def set_labels(self, *labels, application: bool = True) -> tuple[list[dict], list[dict]]:
        """Runs the driver on the labels (None for no label); returns its answers and every
        update the listener recorded, once the bus has passed them all on."""
        with LauncherBadgeDriver(application) as driver:
            launched = driver.events("launched")[0]
            self.assertEqual(launched["application"], application)
            answers = [driver.set_label(label) for label in labels]
            driver.barrier()  # the bus has taken every signal
        self.listener.barrier()  # and the listener has recorded what the bus passed on
        return answers, self.listener.events("Update")

    def test_a_count_shows_and_clearing_hides_it(self):
        _, updates = self.set_labels("3", "12", None)
        self.assertEqual([u["properties"] for u in updates], [shown(3), shown(12), HIDDEN])
        for number, update in enumerate(updates):
            with self.subTest(update=number):
                self.assertEqual(update["app_uri"], APP_URI)
                self.assertEqual(update["path"], OBJECT_PATH)
                self.assertEqual(update["types"], {"count": "x", "count-visible": "b"})

    def test_only_a_whole_number_is_a_count(self):
        cases = [("0", 0), ("7", 7), ("-5", -5), ("9223372036854775807", 9223372036854775807),
                 ("", None), ("x", None), ("3 ", None), (" 3", None), ("+3", None),
                 ("1.5", None), ("99999999999999999999", None), (None, None)]
        answers, updates = self.set_labels(*(label for label, _ in cases))
        self.assertEqual(len(updates), len(cases))
        for (label, count), answer, update in zip(cases, answers, updates):
            with self.subTest(label=label):
                self.assertEqual((answer["label"], answer["count"]), (label, count))
                self.assertEqual(update["properties"], HIDDEN if count is None else shown(count))

    def test_the_badge_also_goes_out_without_a_registered_application(self):
        _, updates = self.set_labels("4", None, application=False)
        self.assertEqual([u["properties"] for u in updates], [shown(4), HIDDEN])


if __name__ == "__main__":
    unittest.main()
