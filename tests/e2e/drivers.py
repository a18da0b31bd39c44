"""The adapter drivers of tests/drivers (in $RUVU_DRIVERS) as child processes of the
tests. Each reads JSON commands on its standard input and prints JSON events
(harness.ChildProcess; the commands each takes are listed at the top of its source), and
each answers a barrier (tests/drivers/command_input.h).

  DesktopProbe         desktop_probe: the desktop platform driven by a recording stand-in
                       for the controller
  NotificationsDriver  notifications_driver: the desktop notification center
  LauncherBadgeDriver  launcher_badge_driver: the launcher badge
  SettingsProbe        settings_probe: the settings file through the program's store
"""

from __future__ import annotations

import json
import os
import subprocess
from pathlib import Path

from process import SOURCE_DIR, ChildProcess

DRIVERS = Path(os.environ.get("RUVU_DRIVERS") or SOURCE_DIR / "build" / "drivers")


class DesktopProbe(ChildProcess):
    """The desktop probe, ready once it has launched ("launched")."""

    name = "probe"
    ready_event = "launched"

    def __init__(self, options: dict | None = None, home: str | os.PathLike | None = None,
                 extra_env: dict | None = None) -> None:
        super().__init__(home, extra_env)
        self.options = options or {}

    def command_line(self) -> list[str]:
        return [str(DRIVERS / "desktop_probe"), json.dumps(self.options)]

    def launch_again(self, timeout: float = 20.0) -> subprocess.CompletedProcess:
        """Runs the probe a second time in the same session and waits for it to end."""
        return subprocess.run(self.command_line(), env=self.environment(), cwd=str(self.home),
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=timeout)


class NotificationsDriver(ChildProcess):
    """The notifications driver. The desktop's policy comes from a key-file settings
    backend under the home's config/, the sound output from a runtime folder of its own;
    stop() ends it with "quit" and returns its exit status."""

    name = "notifications"
    quit_command = "quit"

    def own_environment(self) -> dict:
        return {"GSETTINGS_BACKEND": "keyfile", "XDG_RUNTIME_DIR": str(self.home / "runtime")}

    def prepare(self) -> None:
        (self.home / "runtime").mkdir(mode=0o700, exist_ok=True)

    def command_line(self) -> list[str]:
        return [str(DRIVERS / "notifications_driver")]

    def post(self, identifier: str, title: str = "Title", body: str = "Body", **fields) -> dict:
        """Posts and returns the completion ("added")."""
        return self.ask("post", answer="added", identifier=identifier, title=title, body=body,
                        **fields)

    def settings(self) -> tuple[int, int]:
        """(authorization status, sound setting) as the center reads them."""
        answer = self.ask("settings")
        return answer["authorization"], answer["sound"]


class LauncherBadgeDriver(ChildProcess):
    """The launcher badge driver, ready once it has registered the application (unless
    `application` is false) and printed "launched"."""

    name = "badge"
    ready_event = "launched"
    quit_command = "quit"

    def __init__(self, application: bool = True) -> None:
        super().__init__()
        self.application = application

    def command_line(self) -> list[str]:
        return [str(DRIVERS / "launcher_badge_driver")] + (
            [] if self.application else ["--no-application"])

    def set_count(self, count: int | None) -> dict:
        """Shows the count on the badge (None clears it)."""
        return self.ask("count", count=count)


class SettingsProbe(ChildProcess):
    """The settings probe on the settings file of its home ($XDG_CONFIG_HOME as its
    environment names it)."""

    name = "settings"
    quit_command = "quit"

    def command_line(self) -> list[str]:
        return [str(DRIVERS / "settings_probe")]

    def string(self, key: str) -> str | None:
        return self.ask("get-string", key=key)["value"]

    def boolean(self, key: str) -> bool:
        return self.ask("get-bool", key=key)["value"]

    def set_string(self, key: str, value: str) -> str:
        """Stores the text; returns the path of the file written."""
        return self.ask("set-string", key=key, value=value)["path"]

    def set_bool(self, key: str, value: bool) -> str:
        """Stores the value; returns the path of the file written."""
        return self.ask("set-bool", key=key, value=value)["path"]

    def path(self) -> str:
        return self.ask("path")["path"]
