"""The network going away and coming back, end to end, as the desktop reports it: GIO's
NetworkManager monitor (GIO_USE_NETWORK_MONITOR=networkmanager) reads a NetworkManager
stand-in on a system bus of the test's own. While the network is gone the checks bring
nothing (the desk holds every feed request) and after a minute the header says the desk
is unavailable; the moment the network is reported back a check is made, without waiting
for the check still out to be given up, and the header says "Connected" again."""

import unittest

import harness
from network_manager import NetworkManager
from notification_server import NotificationServer
from test_every_event_once import FeedDesk

CONNECTED = "Connected · chats and tickets"
UNAVAILABLE = "Ruvu unavailable · check connection settings"
CHECK_LIMIT = 60  # seconds: a check still out is given up only then


class NetworkBack(unittest.TestCase):
    def setUp(self):
        self.server = NotificationServer().start_for(self)
        system_bus = harness.PrivateBus().start_for(self)
        self.network = NetworkManager(system_bus.address).start_for(self)
        self.desk = FeedDesk().start()
        self.addCleanup(self.desk.close)
        self.program = harness.RuvuProcess(
            service_url=self.desk.base_url, notifications_enabled=True,
            extra_env={"DBUS_SYSTEM_BUS_ADDRESS": system_bus.address,
                       "GIO_USE_NETWORK_MONITOR": "networkmanager"}).start_for(self)
        self.frame = harness.find_frame(process=self.program, timeout=30)
        harness.wait_for_label(self.frame, CONNECTED, 30, self.program)
        # The program's network monitor is NetworkManager's, reading the stand-in.
        self.network.wait_for("Get", property="State", timeout=15)

    def feed_requests_after(self, count: int, timeout: float, message: str) -> list[dict]:
        harness.wait_until(lambda: self.program.ensure_running()
                           and len(self.desk.feed_requests()) > count, timeout,
                           message=message)
        return self.desk.feed_requests()[count:]

    def test_offline_shows_unavailable_and_the_network_back_checks_at_once(self):
        self.desk.hold()
        held_from = len(self.desk.feed_requests())
        self.feed_requests_after(held_from, 30, "no check reached the desk")
        self.network.go_offline()
        harness.wait_for_label(self.frame, UNAVAILABLE, CHECK_LIMIT + 40, self.program)
        # The check after the one given up is out (and held) as well.
        held = self.feed_requests_after(held_from + 1, 30, "no check after the one given up")
        last_held = held[-1]

        self.desk.add_events(1, 1)
        self.desk.let_new_through()
        before = len(self.desk.feed_requests())
        self.network.go_online()
        answered = self.feed_requests_after(
            before, CHECK_LIMIT, "no check after the network came back")[0]
        self.assertLess(answered["time"] - last_held["time"], CHECK_LIMIT - 15,
                        "the check came only once the held one was given up, not at once")
        harness.wait_for_label(self.frame, CONNECTED, 30, self.program)
        # The event that came while the network was away is notified.
        posted = self.server.notification(body=lambda b: "Guest" in b, timeout=30)
        self.assertTrue(posted["summary"].startswith("New chat"), posted)


if __name__ == "__main__":
    unittest.main()
