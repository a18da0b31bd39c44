"""Do Not Disturb of the notification daemons that keep a switch of their own, end to end
with the real daemons: dunst on the test's Xvfb (its `paused`, set with dunstctl),
xfce4-notifyd with xfconfd (xfconf's `/do-not-disturb`, set with xfconf-query) and mako on
a headless sway (its mode "do-not-disturb", set with makoctl). For each, the switch
flipped while the program runs shows in the header and on the tray menu's first line, and
goes again when it is flipped back. The program runs on the test's Xvfb in every case;
only mako needs sway. A machine without a daemon's packages skips its case, naming them."""

import unittest

import sway
import xfce
from daemon_cases import HeaderAndTray
from desktop_part import skip_unless_installed
from dunst import Dunst


@skip_unless_installed(Dunst)
class DunstPaused(HeaderAndTray, unittest.TestCase):
    def start_daemon(self):
        self.daemon = Dunst().start_for(self)

    def switch(self, on):
        self.daemon.set_paused(on)

    def test_pausing_dunst_at_run_time_shows_and_goes_again(self):
        self.flip_and_see()


@skip_unless_installed(xfce.Xfconfd, xfce.XfceNotifyd)
class XfceDoNotDisturb(HeaderAndTray, unittest.TestCase):
    def start_daemon(self):
        self.conf = xfce.Xfconfd().start_for(self)
        self.daemon = xfce.XfceNotifyd().start_for(self)

    def switch(self, on):
        if on:
            self.conf.set("xfce4-notifyd", "/do-not-disturb", True)
        else:
            self.conf.reset("xfce4-notifyd", "/do-not-disturb")

    def test_the_xfconf_switch_at_run_time_shows_and_goes_again(self):
        self.flip_and_see()

    def test_set_false_reads_as_off_too(self):
        self.conf.set("xfce4-notifyd", "/do-not-disturb", True)
        self.see(on=True)
        self.conf.set("xfce4-notifyd", "/do-not-disturb", False)
        self.see(on=False)


@skip_unless_installed(sway.Sway, sway.Mako)
class MakoMode(HeaderAndTray, unittest.TestCase):
    def start_daemon(self):
        self.compositor = sway.Sway().start_for(self)
        self.daemon = sway.Mako(self.compositor).start_for(self)

    def switch(self, on):
        if on:
            self.daemon.add_mode("do-not-disturb")
        else:
            self.daemon.remove_mode("do-not-disturb")

    def test_the_do_not_disturb_mode_at_run_time_shows_and_goes_again(self):
        self.daemon.add_mode("away")  # another mode alone holds nothing back
        self.flip_and_see()
        self.assertEqual(set(self.daemon.modes()), {"away", "default"})


if __name__ == "__main__":
    unittest.main()
