"""A desk page whose own requests (event streams, long polls) hold every connection the web
engine opens to the desk's host: the checks' request would wait behind them for good. The
page is found holding them within half a minute and the header says so, each later check
stops the page's requests first and reaches the desk at its ten-second rhythm, the chat
that came meanwhile is notified once, and the page (with what the agent typed) is kept."""

from __future__ import annotations

import time
import unittest

import harness
from notification_server import NotificationServer

CONNECTED = "Connected · chats and tickets"
HOLDING = "Desk page holding every connection · checks interrupt it"
PAGE = "/app/conversations/730"

# Three event streams and three long polls to the desk, each made again as soon as it
# ends, so the six connections to the desk stay taken.
HOLDING_PAGE = """<!doctype html><html><head><title>Demo desk</title></head><body>
<textarea id="reply">Thanks for waiting,</textarea>
<script>
const again = (make) => setTimeout(make, 50);
function stream(n) {
  const source = new EventSource('/app/stream?event-' + n);
  source.onerror = () => { source.close(); again(() => stream(n)); };
}
async function longPoll(n) {
  try { await (await fetch('/app/stream?poll-' + n)).text(); } catch (e) {}
  again(() => longPoll(n));
}
for (let n = 0; n < 3; ++n) { stream(n); longPoll(n); }
</script></body></html>"""


class HeldConnections(unittest.TestCase):
    def started(self, process):
        process.start()
        self.addCleanup(process.close)
        return process

    def test_a_page_holding_every_connection_to_the_desk_does_not_stop_the_checks(self):
        server = self.started(NotificationServer())
        desk = self.started(harness.DeskServer(auto_sign_in=True))
        desk.set_page("/app/stream", "", held=True)
        desk.set_page(PAGE, HOLDING_PAGE)
        program = self.started(harness.RuvuProcess(service_url=desk.base_url,
                                                   notifications_enabled=True))
        frame = harness.find_frame(process=program, timeout=30)
        harness.wait_for_label(frame, CONNECTED, 30, program)
        harness.wait_for_label(frame, "● Alerts + sound on", 30, program)

        # The agent opens the conversation from its notification.
        desk.add_event(kind="new_chat", customer="Guest who holds the line", path=PAGE)
        posted = server.notification(body=lambda b: "holds the line" in b, timeout=40)
        server.click(posted["id"], "default", "")

        def streams() -> list[dict]:
            return [r for r in desk.requests() if r["path"].startswith("/app/stream?")]

        harness.wait_until(lambda: program.ensure_running() and len(streams()) >= 6, 30,
                           message="the page never opened its streams")
        held_since = streams()[5]["time"]

        # A chat comes while the page holds every connection.
        customer = "Guest behind the held connections"
        desk.add_event(kind="new_chat", customer=customer)

        # The next check (within a tick) waits behind them; fifteen seconds on, the page is
        # asked whether it answers, and is found holding them.
        harness.wait_for_label(frame, HOLDING, 10 + 15 + 5 + 5, program)
        said = time.time()
        self.assertLessEqual(said - held_since, 10 + 30, "not noticed within half a minute")

        posted = server.notification(body=lambda b: customer in b, timeout=30)
        self.assertTrue(posted["summary"].startswith("New chat"))

        # The checks reach the desk at their rhythm again.
        def checks() -> list[float]:
            return [r["time"] for r in desk.feed_requests() if r["time"] > said]

        harness.wait_until(lambda: program.ensure_running() and len(checks()) >= 3, 3 * 10 + 15,
                           message="the checks did not go on")
        times = checks()[:3]
        for earlier, later in zip(times, times[1:]):
            self.assertLess(later - earlier, 10 + 5, f"checks not at their rhythm: {times}")
        self.assertGreater(len(streams()), 6, "the page's requests were never stopped")

        program.barrier()
        self.assertEqual(len([n for n in server.notifications() if customer in n["body"]]), 1,
                         "the chat was not notified exactly once")
        # Nothing the agent typed was lost: the page was never loaded again.
        self.assertEqual(len([r for r in desk.requests() if r["path"] == PAGE]), 1)
        # Once the page holds fewer than six (not every stream it had is made again after a
        # stop), the header says "Connected" again; it never blamed the connection.
        self.assertNotIn("Ruvu unavailable · check connection settings",
                         harness.label_texts(frame))


if __name__ == "__main__":
    unittest.main()
