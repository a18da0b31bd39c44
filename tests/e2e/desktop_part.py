"""Real desktop components for the end-to-end tests (Debian's own programs, not stand-ins):
the base the modules for each desktop build on (dunst.py, xfce.py, sway.py).

A DesktopPart is a ChildProcess that runs one installed program on the test's display and
session bus (run-in-session: Xvfb and a sealed bus). It names the programs it needs
(`needs`); `missing()` says which of them are not installed, for a test to skip with that
reason. When it takes a bus name (`bus_name`), start() returns once that name has an owner;
`settled` names a further condition start() waits for.

    part = dunst.Dunst().start_for(test)      # owns org.freedesktop.Notifications now
"""

from __future__ import annotations

import os
import shutil
import subprocess
import unittest

from gi.repository import Gio, GLib

import harness


def name_owner(name: str, bus: Gio.DBusConnection | None = None) -> str:
    """The unique name that owns `name` on the session bus, or "" while nobody does."""
    bus = bus or Gio.bus_get_sync(Gio.BusType.SESSION, None)
    try:
        reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "GetNameOwner", GLib.Variant("(s)", (name,)),
                              GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 5000, None)
    except GLib.Error:
        return ""
    return reply.unpack()[0]


def run_tool(*command: str, env: dict | None = None, timeout: float = 15) -> str:
    """Runs a desktop's command-line tool to its end and returns its output; a failure
    raises with what it printed."""
    done = subprocess.run(list(command), env=env, capture_output=True, text=True,
                          timeout=timeout, check=False)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(command)} failed ({done.returncode}): "
                             f"{done.stdout}{done.stderr}")
    return done.stdout


class DesktopPart(harness.ChildProcess):
    """One installed desktop program as a child of the test."""

    needs: tuple[str, ...] = ()   # programs (names on PATH or absolute paths)
    bus_name: str | None = None   # the name it takes on the session bus, when it takes one

    @classmethod
    def missing(cls) -> list[str]:
        """The programs it needs that are not installed."""
        return [p for p in cls.needs
                if not (os.access(p, os.X_OK) if os.path.isabs(p) else shutil.which(p))]

    def config_file(self, relative: str, text: str = "") -> str:
        """Writes a configuration file of its own below its home's config folder (empty by
        default: the program's built-in defaults, nothing of the user running the tests)
        and returns its path."""
        path = self.home / "config" / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
        return str(path)

    def settled(self) -> bool:
        """A further condition start() waits for; true by default."""
        return True

    def await_ready(self) -> None:
        def ready() -> bool:
            self.ensure_running()
            return (self.bus_name is None or name_owner(self.bus_name) != "") and self.settled()
        harness.wait_until(ready, self.start_timeout, 0.1,
                           f"the {self.name} never became ready")

    @property
    def owner(self) -> str:
        """The unique name that owns its bus name now."""
        assert self.bus_name is not None
        return name_owner(self.bus_name)


def skip_unless_installed(*parts: type[DesktopPart]):
    """A unittest decorator that skips, naming what is missing, unless every part's
    programs are installed."""
    missing = sorted({program for part in parts for program in part.missing()})
    return unittest.skipIf(bool(missing), f"not installed: {', '.join(missing)}")
