"""The road of one new chat under a headless Wayland compositor (Weston) instead of X:
the program starts on Wayland, shows "Connected", posts the notification, and a click on
it brings the window forward on the conversation (with the server's activation token) and
clears the count; quitting ends it. The same checks as test_new_chat_road, on the other
display protocol."""

import unittest

import harness
import test_new_chat_road as road
from launcher_listener import LauncherListener
from notification_server import NotificationServer
from wayland import Weston


@unittest.skipUnless(Weston.available(), "weston is not installed (scripts/install-deps installs it)")
class NewChatRoadOnWayland(road.NewChatRoad):
    def setUp(self):
        self.compositor = Weston().start_for(self)
        self.server = NotificationServer().start_for(self)
        self.badges = LauncherListener().start_for(self)
        self.desk = harness.DeskServer(event_interval=0, auto_sign_in=True,
                                       test_controls=True).start_for(self)
        self.program = harness.RuvuProcess(
            service_url=self.desk.base_url, notifications_enabled=True,
            extra_env=self.compositor.client_environment()).start_for(self)
        self.frame = harness.find_frame(process=self.program, timeout=30)

    def test_the_program_draws_on_wayland_not_on_x(self):
        self.follow_the_desk()
        environment = (harness.Path("/proc") / str(self.program.pid) / "environ").read_bytes()
        variables = dict(item.split(b"=", 1) for item in environment.split(b"\0") if b"=" in item)
        self.assertNotIn(b"DISPLAY", variables)
        self.assertEqual(variables[b"GDK_BACKEND"], b"wayland")
        maps = (harness.Path("/proc") / str(self.program.pid) / "maps").read_text()
        self.assertIn("libwayland-client", maps)

    def test_quit_by_its_shortcut_ends_the_program(self):
        # Typed through the compositor: GTK's accessible menu actions grab a menu window
        # that a Wayland menu bar has not made yet, so the menu is not driven that way here.
        import pyatspi

        self.follow_the_desk()
        self.compositor.focus()
        harness.wait_until(lambda: self.frame.getState().contains(pyatspi.STATE_ACTIVE), 10,
                           message="the compositor never activated the window")
        self.compositor.type_keys("ctrl+q")
        self.assertEqual(self.program.wait_exit(timeout=20), 0, self.program.stderr_text()[-2000:])


if __name__ == "__main__":
    unittest.main()
