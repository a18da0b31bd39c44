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

    def set_counts(self, *counts, application: bool = True) -> list[dict]:
        """Runs the driver on the counts (None clears the badge); returns every update the
        listener recorded, once the bus has passed them all on."""
        with LauncherBadgeDriver(application) as driver:
            launched = driver.events("launched")[0]
            self.assertEqual(launched["application"], application)
            for count in counts:
                driver.set_count(count)
            driver.barrier()  # the bus has taken every signal
        self.listener.barrier()  # and the listener has recorded what the bus passed on
        return self.listener.events("Update")

    def test_a_count_shows_and_clearing_hides_it(self):
        updates = self.set_counts(3, 12, None)
        self.assertEqual([u["properties"] for u in updates], [shown(3), shown(12), HIDDEN])
        for number, update in enumerate(updates):
            with self.subTest(update=number):
                self.assertEqual(update["app_uri"], APP_URI)
                self.assertEqual(update["path"], OBJECT_PATH)
                self.assertEqual(update["types"], {"count": "x", "count-visible": "b"})

    def test_counts_go_out_as_64_bit_numbers_in_order(self):
        counts = [0, 7, 2**31, 2**63 - 1, None, 1]
        updates = self.set_counts(*counts)
        self.assertEqual([u["properties"] for u in updates],
                         [HIDDEN if count is None else shown(count) for count in counts])

    def test_the_badge_also_goes_out_without_a_registered_application(self):
        updates = self.set_counts(4, None, application=False)
        self.assertEqual([u["properties"] for u in updates], [shown(4), HIDDEN])


if __name__ == "__main__":
    unittest.main()
