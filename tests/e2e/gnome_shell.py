"""A real GNOME Shell for the end-to-end tests: headless on Wayland, on a sealed session
bus of its own, with a system bus stand-in beside it.

    session = gnome_shell.start_session(test, appindicator=False)
    program = session.run_program(desk_url)          # the program inside the shell
    session.eval("global.display.focus_window?.get_title()")

start_session(test, …) is the one way in: it skips the test (with the reason) on a
machine without the shell's packages, starts everything for the rest of the test (its
clean-ups end it all again) and returns a GnomeShellSession that is ready:

  - the shell runs `gnome-shell --headless --wayland --no-x11 --virtual-monitor WxH` on a
    private Wayland socket, with a private XDG_RUNTIME_DIR, and its own home
    (session.home), which the program shares: the settings (GSettings' key file backend,
    so no settings service is needed on the sealed bus) are the same for both;
  - the session bus is sealed like run-in-session's (sealed-bus/bus.conf), but its
    service folders are the accessibility bus's, the build folder's, so that a name of
    the program's (a click on a notification after the program ended) starts the built
    program, and one holding the shell's notification service alone; the programs the bus starts get WAYLAND_DISPLAY and the rest of the
    session's environment through UpdateActivationEnvironment, as gnome-session would
    hand them over;
  - a small extension of the test's own (in the home's XDG_DATA_HOME) turns the shell's
    unsafe mode on, so that org.gnome.Shell.Eval answers; the AppIndicator extension
    (ubuntu-appindicators@ubuntu.com) is enabled too when asked for;
  - the overview is closed and the shell's own notifications (the privileged user, the
    screen lock, unsafe mode), which would hold the banner queue, are dismissed.

What a test does inside it:

  eval(js)                  runs JavaScript in the shell, returns its value (JSON)
  run_program(url, …)       the program (a process.RuvuProcess) on the shell's display
  run_on_bus(process)       any other process on the session's buses and display
  wake_program()            logind's wake (the system bus stand-in): a check at once
  move_pointer / click      a virtual pointer of the shell's own seat, whose events go
  press_keys                through the shell's code as a real device's would (keys too)
  windows(), focus_title()  the windows of the Alt+Tab list, the focused one
  notifications(), banner() the message tray's notifications, the banner on screen
  click_banner()            a click on the banner's middle
  tray_items()              the AppIndicator extension's items (icon name, label)
  other_window(title)       a plain GTK window of another application, in front
"""

from __future__ import annotations

import json
import os
import shutil
import tempfile
import textwrap
import unittest
from pathlib import Path

import harness
from login_manager import LoginManager

APPINDICATOR_UUID = "ubuntu-appindicators@ubuntu.com"
UNSAFE_UUID = "ruvu-unsafe-mode@tests.keldanruvu.com"
SHELL_EXTENSIONS = Path("/usr/share/gnome-shell/extensions")
SOCKET_NAME = "wayland-ruvu-shell"
SHELL_SERVICES = Path("/usr/share/dbus-1/services")
NOTIFICATION_SERVICE = "org.gnome.Shell.Notifications.service"


UNSAFE_EXTENSION = """
// Lets the tests drive the shell through org.gnome.Shell.Eval.
class Extension {
  enable() { global.context.unsafe_mode = true; }
  disable() { global.context.unsafe_mode = false; }
}
function init() { return new Extension(); }
"""

# A window of another application, for the tests that need one in front of the program's.
OTHER_WINDOW = """
import sys
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
Gtk.Window.set_default_icon_name("text-x-generic")
window = Gtk.Window(title=sys.argv[1])
window.set_default_size(1400, 900)
window.connect("destroy", Gtk.main_quit)
window.show_all()
window.present()
print('{"event": "ready"}', flush=True)
Gtk.main()
"""


def missing_packages() -> list[str]:
    """What this machine lacks to run the shell here (scripts/install-deps installs it)."""
    missing = [name for name in ("gnome-shell", "gjs", "dbus-daemon") if shutil.which(name) is None]
    if not (SHELL_SERVICES / NOTIFICATION_SERVICE).exists() and "gnome-shell" not in missing:
        missing.append("gnome-shell (its notification service)")
    if not (SHELL_EXTENSIONS / APPINDICATOR_UUID).is_dir():
        missing.append("gnome-shell-extension-appindicator")
    return missing


def skip_unless_available():
    """A class decorator skipping the tests, with the reason, without the shell's packages."""
    missing = missing_packages()
    return unittest.skipIf(bool(missing), f"{', '.join(missing)} not installed "
                           "(scripts/install-deps installs them)")


def program_service_folder() -> Path:
    """The build folder's D-Bus services (beside the program being tested)."""
    binary = Path(os.environ.get("RUVU_BINARY") or harness.SOURCE_DIR / "build" / "keldan-ruvu")
    return binary.resolve().parent / "share" / "dbus-1" / "services"


def _gvariant_text(values: list[str]) -> str:
    return "[" + ", ".join("'" + v + "'" for v in values) + "]"


class GnomeShell(harness.ChildProcess):
    """The shell process itself; ready once its Eval answers."""

    name = "gnome-shell"
    start_timeout = 120.0

    def __init__(self, session: "GnomeShellSession") -> None:
        # The shell logs criticals of its own in ordinary use (a window activated while it
        # is still being stacked): fatal ones, as the tests want them for the program,
        # would end it.
        super().__init__(home=session.home, extra_env={**session.environment(), "G_DEBUG": None})
        self.session = session

    def command_line(self) -> list[str]:
        width, height = self.session.size
        return ["gnome-shell", "--headless", "--wayland", "--no-x11",
                "--virtual-monitor", f"{width}x{height}", "--wayland-display", SOCKET_NAME]

    def await_ready(self) -> None:
        harness.wait_until(lambda: self.ensure_running() and self.session.eval("true") is True,
                           self.start_timeout, 0.5, "GNOME Shell's Eval never answered")


class OtherWindow(harness.ChildProcess):
    """A plain GTK window of another application."""

    name = "other-window"
    ready_event = "ready"

    def __init__(self, title: str, extra_env: dict) -> None:
        super().__init__(extra_env=extra_env)
        self.title = title

    def command_line(self) -> list[str]:
        return [harness.PYTHON, "-c", OTHER_WINDOW, self.title]


class GnomeShellSession:
    """The shell, its buses and its home; see start_session."""

    def __init__(self, test: unittest.TestCase, appindicator: bool = False,
                 size: tuple[int, int] = (1600, 1000), extra_env: dict | None = None) -> None:
        self.test = test
        self.appindicator = appindicator
        self.size = size
        self.extra_env = dict(extra_env or {})
        folder = tempfile.TemporaryDirectory(prefix="ruvu-gnome-")
        test.addCleanup(folder.cleanup)
        self.root = Path(folder.name)
        self.home = self.root / "home"
        self.runtime_dir = self.root / "runtime"
        self.address = f"unix:path={self.root / 'session-bus'}"
        self.system_bus: harness.PrivateBus | None = None
        self.bus: harness.PrivateBus | None = None
        self.shell: GnomeShell | None = None
        self._connection = None

    # the session's environment

    def environment(self) -> dict:
        """What every process of the session has: the buses, the display, the home."""
        home = self.home
        env = {
            "HOME": str(home), "XDG_CONFIG_HOME": str(home / "config"),
            "XDG_DATA_HOME": str(home / "data"), "XDG_CACHE_HOME": str(home / "cache"),
            "XDG_RUNTIME_DIR": str(self.runtime_dir),
            "DBUS_SESSION_BUS_ADDRESS": self.address,
            "GSETTINGS_BACKEND": "keyfile",
            "XDG_CURRENT_DESKTOP": "GNOME", "XDG_SESSION_TYPE": "wayland",
            "WAYLAND_DISPLAY": SOCKET_NAME, "GDK_BACKEND": "wayland", "DISPLAY": None,
            "NO_AT_BRIDGE": "1",
            # The build folder's share/ first, as an installed program's data would be:
            # the shell finds the desktop entry there (without it, it refuses the
            # program's notifications) and the icon theme its icons.
            "XDG_DATA_DIRS": f"{program_service_folder().parents[1]}:/usr/local/share:/usr/share",
            # The entry's Exec names the program by name: the shell takes an entry whose
            # program is not on the path for no application at all.
            "PATH": f"{program_service_folder().parents[2]}:{os.environ.get('PATH', '/usr/bin:/bin')}",
        }
        if self.system_bus is not None:
            env["DBUS_SYSTEM_BUS_ADDRESS"] = self.system_bus.address
        env.update(self.extra_env)
        return env

    def _prepare_home(self) -> None:
        for folder in ("config", "data", "cache"):
            (self.home / folder).mkdir(parents=True, exist_ok=True)
        self.runtime_dir.mkdir(mode=0o700, exist_ok=True)
        extension = self.home / "data" / "gnome-shell" / "extensions" / UNSAFE_UUID
        extension.mkdir(parents=True)
        (extension / "metadata.json").write_text(json.dumps({
            "uuid": UNSAFE_UUID, "name": "Test unsafe mode",
            "description": "Lets the tests call org.gnome.Shell.Eval", "shell-version": ["43"]}))
        (extension / "extension.js").write_text(UNSAFE_EXTENSION)
        enabled = [UNSAFE_UUID] + ([APPINDICATOR_UUID] if self.appindicator else [])
        settings = self.home / "config" / "glib-2.0" / "settings"
        settings.mkdir(parents=True)
        (settings / "keyfile").write_text(textwrap.dedent(f"""\
            [org/gnome/shell]
            enabled-extensions={_gvariant_text(enabled)}
            disable-user-extensions=false
            welcome-dialog-last-shown-version='999'

            [org/gnome/desktop/notifications]
            show-banners=true
            """))

    def settings_file(self) -> Path:
        """The key file holding the session's GSettings (shell and program alike)."""
        return self.home / "config" / "glib-2.0" / "settings" / "keyfile"

    # start

    def start(self) -> "GnomeShellSession":
        self._prepare_home()
        self.system_bus = self._started(harness.PrivateBus())
        # logind's stand-in: wake_program() makes the program check the desk at once.
        self.logind = self._started(LoginManager(self.system_bus.address))
        config = self.root / "session.conf"
        config.write_text(harness.session_bus_config(
            self.root / "session-bus", program_service_folder(), self._shell_services()))
        # The bus hands its own environment to the programs it starts (the program after
        # it ended, the shell's notification service): the session's.
        bus_env = {k: v for k, v in self.environment().items() if k != "WAYLAND_DISPLAY"}
        self.bus = self._started(harness.PrivateBus(config, extra_env=bus_env))
        self.shell = self._started(GnomeShell(self))
        # Without gnome-session nobody hands the display to the programs the bus starts.
        self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                  "UpdateActivationEnvironment",
                  ("(a{ss})", ({"WAYLAND_DISPLAY": SOCKET_NAME, "GDK_BACKEND": "wayland",
                                "XDG_RUNTIME_DIR": str(self.runtime_dir)},)))
        self._settle()
        return self

    def _shell_services(self) -> Path:
        """A service folder with the shell's notification service alone (a gjs program the
        shell has the bus start; it owns org.freedesktop.Notifications), so the bus stays
        sealed from every other service installed here."""
        folder = self.root / "shell-services"
        folder.mkdir()
        shutil.copy(SHELL_SERVICES / NOTIFICATION_SERVICE, folder / NOTIFICATION_SERVICE)
        return folder

    def _started(self, process):
        process.start()
        self.test.addCleanup(process.close)
        return process

    def _settle(self) -> None:
        """Closes the overview the shell starts in, waits for the extensions, and dismisses
        the shell's own notifications once they have come."""
        # The shell opens the overview as it starts; a hide during that animation may be
        # dropped, so it is asked again until it is closed.
        harness.wait_until(lambda: self.eval("Main.overview.hide(); !Main.overview.visible"
                                             " && !Main.overview.animationInProgress"),
                           30, 0.5, "the overview stays open")
        if self.appindicator:
            harness.wait_until(self._appindicator_enabled, 60,
                               message="the AppIndicator extension is not enabled")
        # The unsafe-mode notice comes as the extension enables it, the screen lock's (there
        # is no display manager) a little after the start: both are waited for, so that
        # none comes after the dismissal to hold a test's banner.
        for notice in ("unsafe", "Screen Lock"):
            harness.wait_until(lambda: self.eval(
                "Main.messageTray.getSources().some(s => s.notifications.some("
                f"n => /{notice}/i.test(n.title + ' ' + n.bannerBodyText)))"), 60,
                message=f"the shell's own notice {notice!r} never came: {self.notifications()}")
        self.dismiss_notifications()
        # A seat without a keyboard gives no window the keyboard focus, and GTK then never
        # takes its window for the active one: the virtual devices exist from the start.
        self._ensure_devices()

    def _appindicator_enabled(self) -> bool:
        return self.eval(
            "(() => { const e = Main.extensionManager.lookup('%s');"
            " return !!e && e.state === 1; })()" % APPINDICATOR_UUID) is True

    # talking to the shell

    def connection(self):
        from gi.repository import Gio

        if self._connection is None:
            self._connection = Gio.DBusConnection.new_for_address_sync(
                self.address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
                Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        return self._connection

    def call(self, name: str, path: str, interface: str, method: str,
             arguments: tuple | None = None, timeout: float = 30.0):
        from gi.repository import Gio, GLib

        parameters = GLib.Variant(*arguments) if arguments is not None else None
        return self.connection().call_sync(name, path, interface, method, parameters, None,
                                           Gio.DBusCallFlags.NONE, int(timeout * 1000),
                                           None).unpack()

    def eval(self, script: str):
        """Runs `script` in the shell and returns its value as JSON turns it (undefined
        turns into None); a script that throws fails the test."""
        ok, result = self.call("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "Eval",
                               ("(s)", (script,)))
        if not ok:
            raise AssertionError(f"the shell's Eval failed: {result}\n{script}")
        return json.loads(result) if result else None

    # processes in the session

    def run_on_bus(self, process):
        """Gives a process (a harness.ChildProcess, not yet started) the session's buses,
        display and home, starts it for the rest of the test and returns it."""
        process.extra_env = {**self.environment(), **process.extra_env}
        return self._started(process)

    def run_program(self, service_url: str | None, notifications_enabled: bool | None = True,
                    extra_env: dict | None = None) -> harness.RuvuProcess:
        """The program from the build folder inside the shell, in the session's home (so it
        shares the session's settings), started for the rest of the test."""
        program = harness.RuvuProcess(home=self.home, service_url=service_url,
                                      notifications_enabled=notifications_enabled,
                                      extra_env=dict(extra_env or {}))
        return self.run_on_bus(program)

    def wake_program(self) -> None:
        """Says the system woke from sleep: the program checks the desk at once."""
        self.logind.prepare_for_sleep(False)

    def other_window(self, title: str = "Another application") -> OtherWindow:
        """A window of another application, opened in front (it has the focus once this
        returns)."""
        window = self.run_on_bus(OtherWindow(title, {}))
        # A window that maps while another has just taken the focus may not get it: the
        # agent then clicks it, as the shell's own activation does.
        harness.wait_until(lambda: self.focus_title() == title or self.activate_window(title),
                           30, 0.5, f"{title!r} never took the focus")
        return window

    def activate_window(self, title: str) -> bool:
        """Brings the window of this title forward as a click in the overview or Alt+Tab
        does; False (and nothing done) when there is no such window yet."""
        return self.eval(f"""
            (() => {{
              const w = global.display.get_tab_list(Meta.TabList.NORMAL_ALL, null)
                .find(w => w.get_title() === {json.dumps(title)});
              if (!w || !w.get_compositor_private()) return false;
              Main.activateWindow(w);
              return false;
            }})()""") is True

    # windows

    def windows(self) -> list[dict]:
        """The windows of the Alt+Tab list (the overview shows the same), most recently
        used first: title, whether minimised, whether focused, whether demanding
        attention."""
        return self.eval("""
            global.display.get_tab_list(Meta.TabList.NORMAL_ALL, null).map(w => ({
              title: w.get_title(), minimized: w.minimized, focused: w.has_focus(),
              attention: w.demands_attention, wm_class: w.get_wm_class()}))""") or []

    def window(self, title_pattern: str) -> dict | None:
        """The first window of the list whose title starts with title_pattern."""
        return next((w for w in self.windows() if (w["title"] or "").startswith(title_pattern)),
                    None)

    def focus_title(self) -> str | None:
        return self.eval("global.display.focus_window ? global.display.focus_window.get_title()"
                         " : null")

    # input through the shell's own seat

    def _ensure_devices(self) -> None:
        self.eval("""
            const Clutter = imports.gi.Clutter;
            if (!global._ruvuPointer) {
              const seat = Clutter.get_default_backend().get_default_seat();
              global._ruvuPointer = seat.create_virtual_device(
                  Clutter.InputDeviceType.POINTER_DEVICE);
              global._ruvuKeyboard = seat.create_virtual_device(
                  Clutter.InputDeviceType.KEYBOARD_DEVICE);
            }
            true""")

    def move_pointer(self, x: float, y: float) -> None:
        self._ensure_devices()
        self.eval(f"global._ruvuPointer.notify_absolute_motion("
                  f"imports.gi.GLib.get_monotonic_time(), {x}, {y}); true")

    def click(self, x: float, y: float, button: int = 1) -> None:
        """Moves the pointer to (x, y) and clicks there."""
        self.move_pointer(x, y)
        self.eval(f"""
            const {{Clutter, GLib}} = imports.gi;
            const p = global._ruvuPointer;
            p.notify_button(GLib.get_monotonic_time(), {button}, Clutter.ButtonState.PRESSED);
            p.notify_button(GLib.get_monotonic_time(), {button}, Clutter.ButtonState.RELEASED);
            true""")

    def press_keys(self, *keyvals: str) -> None:
        """Presses the keys (Clutter key names such as "Alt_L", "Tab") in order and releases
        them in reverse order: a key combination."""
        self._ensure_devices()
        names = json.dumps(list(keyvals))
        self.eval(f"""
            const {{Clutter, GLib}} = imports.gi;
            const k = global._ruvuKeyboard;
            const keys = {names}.map(n => Clutter[`KEY_${{n}}`]);
            for (const key of keys)
              k.notify_keyval(GLib.get_monotonic_time(), key, Clutter.KeyState.PRESSED);
            for (const key of keys.reverse())
              k.notify_keyval(GLib.get_monotonic_time(), key, Clutter.KeyState.RELEASED);
            true""")

    # the message tray

    def notifications(self) -> list[dict]:
        """Every notification in the message tray: its source's title, its title and body."""
        return self.eval("""
            Main.messageTray.getSources().flatMap(s => s.notifications.map(n => ({
              source: s.title, title: n.title, body: n.bannerBodyText,
              acknowledged: n.acknowledged})))""") or []

    def dismiss_notifications(self) -> None:
        """Removes every notification in the tray (and with them any banner)."""
        self.eval("""
            for (const s of Main.messageTray.getSources())
              for (const n of [...s.notifications]) n.destroy();
            true""")
        harness.wait_until(lambda: self.notifications() == [], 30,
                           message="the shell's notifications stay")

    def banner(self) -> dict | None:
        """The banner on screen: its notification's title and the middle of it on the
        screen, once it is fully shown (None while there is none)."""
        return self.eval("""
            (() => {
              const tray = Main.messageTray;
              const banner = tray._banner;
              if (!banner || tray._notificationState !== 2 /* SHOWN */) return null;
              const [x, y] = banner.get_transformed_position();
              const [w, h] = banner.get_transformed_size();
              return {title: tray._notification.title, x: x + w / 2, y: y + h / 2};
            })()""")

    def click_banner(self, title_pattern: str, timeout: float = 60) -> dict:
        """Waits for the banner whose title contains title_pattern and clicks its middle."""
        banner = harness.wait_until(
            lambda: (b := self.banner()) and title_pattern in (b["title"] or "") and b, timeout,
            message=f"no banner {title_pattern!r} (tray: {self.notifications()})")
        self.click(banner["x"], banner["y"])
        return banner

    # the AppIndicator extension

    def tray_items(self) -> list[dict]:
        """The AppIndicator extension's items on the panel: the icon name it drew (the
        name it looked up), the item's status and label."""
        return self.eval("""
            (() => {
              const items = [];
              const walk = actor => {
                if (actor.constructor.name === 'IndicatorStatusIcon' || actor._indicator) {
                  const ind = actor._indicator;
                  const icon = actor._icon;
                  const gicon = icon && icon.gicon;
                  items.push({
                    id: ind ? ind.id : null, status: ind ? ind.status : null,
                    label: ind ? ind.label : null,
                    attention_icon: ind ? ind.attentionIconName : null,
                    gicon: gicon ? gicon.to_string() : null,
                    icon_name: icon ? icon.icon_name : null,
                  });
                }
                for (const child of actor.get_children()) walk(child);
              };
              walk(Main.panel);
              return items;
            })()""") or []


    def choose_in_tray_menu(self, item_id: str, label: str) -> None:
        """Opens the AppIndicator extension's menu of the item and clicks the entry with
        this label through the shell's pointer (the extension then sends the item's menu
        the click over com.canonical.dbusmenu)."""
        where = harness.wait_until(lambda: self.eval(f"""
            (() => {{
              let found = null;
              const walk = actor => {{
                if (actor._indicator && actor._indicator.id === {json.dumps(item_id)} &&
                    actor.menu) found = actor;
                for (const child of actor.get_children()) walk(child);
              }};
              walk(Main.panel);
              if (!found) return null;
              found.menu.open();
              const item = found.menu._getMenuItems()
                .find(i => i.label && i.label.text === {json.dumps(label)});
              if (!item || !item.mapped) return null;
              const [x, y] = item.get_transformed_position();
              const [w, h] = item.get_transformed_size();
              return w > 0 ? [x + w / 2, y + h / 2] : null;
            }})()"""), 30, 0.5, f"no entry {label!r} in the tray menu of {item_id}")
        self.click(*where)

def start_session(test: unittest.TestCase, appindicator: bool = False,
                  size: tuple[int, int] = (1600, 1000),
                  extra_env: dict | None = None) -> GnomeShellSession:
    """Starts GNOME Shell for the rest of `test` (skipping it, with the reason, where the
    shell's packages are missing) and returns the session, ready: Eval answers, the
    overview is closed and the tray is empty. `extra_env` goes into every process of the
    session (a sound server's address, say)."""
    missing = missing_packages()
    if missing:
        test.skipTest(f"{', '.join(missing)} not installed (scripts/install-deps installs them)")
    return GnomeShellSession(test, appindicator, size, extra_env).start()
