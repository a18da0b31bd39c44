"""Child processes of the end-to-end tests: the one way to run one (ChildProcess), the
program itself (RuvuProcess) with its throwaway home and the desktop's default handlers
there, and a bus of the test's own (PrivateBus). The display (Xvfb) and the session bus
come from tests/e2e/run-in-session around the whole test.

  wait_until      polling with a deadline
  ChildProcess    its own home and environment, its own process group, JSON commands in,
                  JSON events out, mark / wait_for, barrier, stop; the drivers (drivers.py),
                  the D-Bus stand-ins (standin.py), the demo desk (desk.py) and the program
                  all are ChildProcesses
  RuvuProcess     the program with a throwaway home, XDG folders and settings file
  install_recorder, UrlRecorder
                  a recording default handler of addresses and files
  PrivateBus      a dbus-daemon of the test's own, sealed from the machine like the session
                  bus of run-in-session
"""

from __future__ import annotations

import itertools
import json
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path
from typing import Any, Callable

SOURCE_DIR = Path(os.environ.get("RUVU_SOURCE_DIR") or Path(__file__).resolve().parents[2])
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
APP_TITLE = "KELDAN Ruvu"
APP_ID = "com.keldanruvu.Ruvu"
APP_PATH = "/com/keldanruvu/Ruvu"
# Whether the program under test is the sanitizer build (scripts/test asan-e2e).
SANITIZED = os.environ.get("RUVU_SANITIZER_REPORTS") == "1"
# How long stop() lets a process end by itself before killing it. A sanitized build
# writes its leak report only as it exits, which can take a while; a killed one writes
# none.
STOP_TIMEOUT = 60.0 if SANITIZED else 10.0
# How long a test waits between two hand-offs to the desktop's default handlers (an
# address, a downloaded file): a little over the program's shortest time between two
# (HandOffLimit::kSpacing, 500 ms), within which the later one is dropped.
HAND_OFF_SPACING = 0.6


# ---- waiting -------------------------------------------------------------------------

class StopWaiting(Exception):
    """Raised by a predicate when waiting longer is pointless (the program has ended):
    wait_until then fails at once with this message."""


def wait_until(predicate: Callable[[], Any], timeout: float = 10.0, interval: float = 0.2,
               message: str = "condition not met") -> Any:
    """Calls predicate until it returns something truthy and returns that value.

    An exception from the predicate counts as "not yet" (a window still appearing, a
    server still starting); the last one is named in the AssertionError raised when
    the timeout passes. StopWaiting ends the wait at once."""
    deadline = time.monotonic() + timeout
    last_error: BaseException | None = None
    while True:
        try:
            value = predicate()
            if value:
                return value
        except StopWaiting as stop:
            raise AssertionError(f"{message}: {stop}") from None
        except Exception as error:  # noqa: BLE001 (reported below)
            last_error = error
        if time.monotonic() >= deadline:
            detail = f" (last error: {last_error!r})" if last_error else ""
            raise AssertionError(f"{message} after {timeout:g} s{detail}")
        time.sleep(interval)


# ---- child processes -------------------------------------------------------------------

def _matches(event: dict, name: str | None, match: dict) -> bool:
    """Whether the event is called `name` (any name for None) and has every member of
    `match`: equal to the value given, or, for a callable, one it returns true for."""
    if name is not None and event.get("event") != name:
        return False
    for key, wanted in match.items():
        value = event.get(key)
        if not (wanted(value) if callable(wanted) else value == wanted):
            return False
    return True


class ChildProcess:
    """One child process of the test, for the length of a with block (or start / close).

    It runs in a home of its own: HOME, with config/, data/ and cache/ below it as
    XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME; made for it and removed afterwards,
    unless `home` names a folder the caller owns. `extra_env` goes on top of the test's
    environment (None removes a variable). It leads a process group of its own, so that
    stop() also ends whatever it started.

    Commands go in as JSON objects, one per line on its standard input (send, ask,
    barrier). Every line it prints on standard output is kept as an event: a JSON object
    with an "event" member, or {"event": "output", "line": …} for a line that is not one.
    mark() is a position in the events; events(), wait_for() and wait_for_count() look at
    the events from a position on, by name and members. Standard error goes to a file
    (stderr_text).

    A subclass names its program (command_line) and, when it has one, the event that
    tells it is ready (ready_event), which start() waits for; with quit_command, stop()
    asks it to end by that command (and the end of its input) before any signal.
    """

    name = "process"
    ready_event: str | None = None
    start_timeout = 30.0
    quit_command: str | None = None

    def __init__(self, home: str | os.PathLike | None = None, extra_env: dict | None = None) -> None:
        self._own_home = (tempfile.TemporaryDirectory(prefix=f"ruvu-{self.name}-")
                          if home is None else None)
        self.home = Path(self._own_home.name if self._own_home else home)
        self.extra_env = dict(extra_env or {})
        self.process: subprocess.Popen | None = None
        self.pid: int | None = None
        self.stderr_path: Path | None = None
        self._group: int | None = None  # the process group of the current run, until ended
        self._events: list[dict] = []
        self._changed = threading.Condition()
        self._output_ended = False
        self._reader: threading.Thread | None = None
        self._barrier_ids = itertools.count(1)

    # what a subclass names

    def command_line(self) -> list[str]:
        raise NotImplementedError

    def environment(self) -> dict:
        env = dict(os.environ)
        env.update({
            "HOME": str(self.home),
            "XDG_CONFIG_HOME": str(self.home / "config"),
            "XDG_DATA_HOME": str(self.home / "data"),
            "XDG_CACHE_HOME": str(self.home / "cache"),
        })
        env.update(self.own_environment())
        for key, value in self.extra_env.items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        return env

    def own_environment(self) -> dict:
        """Variables of the subclass's own, under extra_env."""
        return {}

    def prepare(self) -> None:
        """Runs before each start (folders and files the process expects)."""

    # start and stop

    def start(self) -> "ChildProcess":
        self.home.mkdir(parents=True, exist_ok=True)
        self.prepare()
        descriptor, stderr_name = tempfile.mkstemp(prefix=f"{self.name}-", suffix=".stderr",
                                                   dir=self.home)
        self.stderr_path = Path(stderr_name)
        with self._changed:
            self._events = []
            self._output_ended = False
        with os.fdopen(descriptor, "wb") as stderr:
            self.process = subprocess.Popen(self.command_line(), env=self.environment(),
                                            cwd=str(self.home), stdin=subprocess.PIPE,
                                            stdout=subprocess.PIPE, stderr=stderr, text=True,
                                            start_new_session=True)
        self.pid = self._group = self.process.pid
        self._reader = threading.Thread(target=self._read, args=(self.process.stdout,),
                                        daemon=True)
        self._reader.start()
        try:
            self.await_ready()
        except BaseException:
            self.close()
            raise
        return self

    def await_ready(self) -> None:
        """Waits until the process is ready for use, within start_timeout: by default for
        its ready_event, when it has one. A failure here closes it again."""
        if self.ready_event is not None:
            self.wait_for(self.ready_event, timeout=self.start_timeout)

    def _read(self, stream) -> None:
        for line in stream:
            try:
                event = json.loads(line)
                if not isinstance(event, dict) or "event" not in event:
                    raise ValueError
            except ValueError:
                event = {"event": "output", "line": line.rstrip("\n")}
            with self._changed:
                self._events.append(event)
                self._changed.notify_all()
        with self._changed:
            self._output_ended = True
            self._changed.notify_all()

    def stop(self, timeout: float | None = None) -> int | None:
        """Ends the process (its quit command, else SIGTERM; SIGKILL after the timeout) and
        then whatever is left of its process group; returns its exit status."""
        if self.process is None:
            return None
        if timeout is None:
            timeout = STOP_TIMEOUT
        if self.running():
            try:
                if self.quit_command is not None:
                    self.send(self.quit_command)
                    self.process.stdin.close()
                else:
                    self.process.send_signal(signal.SIGTERM)
            except (OSError, ValueError):
                pass  # it is ending already
        if not self._await_exit(timeout) and self._group is not None:
            _kill_group(self._group)
        self._end_group()
        self.process.wait()
        if self._reader is not None:
            self._reader.join(5)
        for stream in (self.process.stdin, self.process.stdout):
            try:
                stream.close()
            except (OSError, ValueError):
                pass
        return self.process.returncode

    def _await_exit(self, timeout: float) -> bool:
        """Waits for the process to end without reaping it, so that its process group keeps
        its number (no other process can take it) until _end_group has run."""
        deadline = time.monotonic() + timeout
        while self.running():
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.02)
        return True

    def _end_group(self) -> None:
        """Kills what is left of the process group, once per run."""
        if self._group is not None:
            self._await_exit(5.0)
            _kill_group(self._group)
            self._group = None

    def close(self) -> None:
        self.stop()
        if self._own_home is not None:
            self._own_home.cleanup()
            self._own_home = None

    def start_for(self, test) -> "ChildProcess":
        """Starts the process for the rest of a unittest test: its clean-up closes it."""
        self.start()
        test.addCleanup(self.close)
        return self

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc) -> None:
        self.close()

    # state

    @property
    def returncode(self) -> int | None:
        """The exit status once the process has ended (what is left of its group is ended
        then), else None."""
        if self.process is None or self.running():
            return None
        self._end_group()
        return self.process.wait()

    def running(self) -> bool:
        """Whether the process runs; an ended one is not reaped here, so that its process
        group keeps its number until what is left of it has been ended."""
        if self.process is None or self.process.returncode is not None:
            return False
        try:
            return os.waitid(os.P_PID, self.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is None
        except ChildProcessError:
            return False

    def ensure_running(self) -> bool:
        """True while the process runs; raises StopWaiting once it has ended, so that
        wait_until(lambda: process.ensure_running() and ...) fails at once on a crash."""
        if not self.running():
            raise StopWaiting(f"the {self.name} ended with status {self.returncode}; "
                              f"its standard error ends:\n{self.stderr_text()[-2000:]}")
        return True

    def wait_exit(self, timeout: float = 10.0) -> int:
        """Waits for the process to end by itself and returns its exit status."""
        assert self.process is not None
        if not self._await_exit(timeout):
            raise AssertionError(f"the {self.name} still runs after {timeout:g} s")
        status = self.returncode
        if self._reader is not None:
            self._reader.join(5)  # whatever it printed is in
        return status

    def stderr_text(self) -> str:
        if self.stderr_path is None or not self.stderr_path.exists():
            return ""
        return self.stderr_path.read_text(errors="replace")

    def output_text(self) -> str:
        """What it printed on standard output that was not an event."""
        return "".join(e["line"] + "\n" for e in self.events("output"))

    # commands

    def send(self, op: str, **fields) -> None:
        assert self.process is not None and self.process.stdin is not None
        self.process.stdin.write(json.dumps({"op": op, **fields}) + "\n")
        self.process.stdin.flush()

    def ask(self, op: str, answer: str | None = None, timeout: float = 15.0, **fields) -> dict:
        """Sends the command and returns its answer: the first later event called `answer`
        (the command's own name when None). An error event fails at once."""
        mark = self.mark()
        self.send(op, **fields)
        return self.wait_for(answer or op, after=mark, timeout=timeout, fail_on="error")

    def barrier(self, timeout: float = 30.0, **fields) -> dict:
        """Returns once the process has handled everything that reached it before: its
        answer to a barrier command comes from its main loop after all that
        (tests/drivers/command_input.h, standin.py). Pass one before asserting that
        something did not happen."""
        barrier_id = next(self._barrier_ids)
        mark = self.mark()
        self.send("barrier", id=barrier_id, **fields)
        return self.wait_for("barrier", after=mark, timeout=timeout, fail_on="error",
                             id=barrier_id)

    # events

    def mark(self) -> int:
        """A position in the events: the ones after it came later."""
        with self._changed:
            return len(self._events)

    def events(self, name: str | None = None, after: int = 0, **match) -> list[dict]:
        """The events from position `after` on, called `name` (all for None), with the
        members in `match` (a callable value is a test of the member)."""
        with self._changed:
            return [e for e in self._events[after:] if _matches(e, name, match)]

    def wait_for(self, name: str, after: int = 0, timeout: float = 15.0,
                 fail_on: str | None = None, **match) -> dict:
        """The first event from position `after` on that is called `name` and has the
        members in `match`, once it has come."""
        return self.wait_for_count(name, 1, after, timeout, fail_on, **match)[0]

    def wait_for_count(self, name: str, count: int, after: int = 0, timeout: float = 15.0,
                       fail_on: str | None = None, **match) -> list[dict]:
        """The first `count` such events, once they have come. The wait fails at once when
        the process ends first, or when an event called `fail_on` comes."""
        deadline = time.monotonic() + timeout
        ended_at: float | None = None  # its output may stay open a little longer (children)
        with self._changed:
            while True:
                found = [e for e in self._events[after:] if _matches(e, name, match)]
                if len(found) >= count:
                    return found[:count]
                now = time.monotonic()
                if ended_at is None and not self.running():
                    ended_at = now
                problem = None
                if fail_on is not None and any(_matches(e, fail_on, {})
                                               for e in self._events[after:]):
                    problem = f"an {fail_on!r} event came"
                elif self._output_ended or (ended_at is not None and now - ended_at > 2.0):
                    problem = f"the {self.name} ended with status {self.returncode}"
                elif now >= deadline:
                    problem = f"none after {timeout:g} s"
                if problem is not None:
                    seen = self._events[after:]
                    raise AssertionError(f"waiting for {count} {name!r} {match or ''} from the "
                                         f"{self.name}: {problem}; events seen: {seen}; its "
                                         f"standard error ends:\n{self.stderr_text()[-1500:]}")
                self._changed.wait(min(0.25, max(0.01, deadline - now)))


def _kill_group(group: int) -> None:
    try:
        os.killpg(group, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass


def descendants(pid: int) -> list[int]:
    """The processes below pid (the web engine's processes below the program), found from
    pid down through /proc/<pid>/task/*/children."""
    found, pending = [], [pid]
    while pending:
        parent = pending.pop()
        for task in Path(f"/proc/{parent}/task").glob("*"):
            try:
                children = [int(c) for c in (task / "children").read_text().split()]
            except (OSError, ValueError):
                continue  # a task that ended meanwhile
            found.extend(children)
            pending.extend(children)
    return found


# ---- the program -----------------------------------------------------------------------

def _keyfile_value(text: str) -> str:
    """A text as a GLib key file string value (leading blanks and control characters escaped)."""
    out = text.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t").replace("\r", "\\r")
    stripped = out.lstrip(" ")
    return "\\s" * (len(out) - len(stripped)) + stripped


class RuvuProcess(ChildProcess):
    """The program ($RUVU_BINARY) with a home of its own, for the length of a with block.

    Passing the same `home` again restarts the program on the same settings, cookies and
    cache (the caller owns that folder).

    The settings file ($XDG_CONFIG_HOME/keldan-ruvu/settings.ini) is written before
    the start when the home is new or when service_url or notifications_enabled is
    given: [Settings] with serviceURL, cloudRelease015=true (when migrated) and
    notificationsEnabled, each only when set (with none of them, no file is written).
    A restart with neither service_url nor notifications_enabled keeps the file the
    program left.

    The program reads no commands; its barrier is a round trip over the session bus.
    """

    name = "program"

    def __init__(self, home: str | os.PathLike | None = None, service_url: str | None = None,
                 notifications_enabled: bool | None = None, migrated: bool = True,
                 extra_env: dict | None = None, binary: str | None = None) -> None:
        super().__init__(home, extra_env)
        self.service_url = service_url
        self.notifications_enabled = notifications_enabled
        self.migrated = migrated
        self.binary = binary or os.environ.get("RUVU_BINARY") or str(SOURCE_DIR / "build" / "keldan-ruvu")
        self.config_home = self.home / "config"
        self.settings_path = self.config_home / "keldan-ruvu" / "settings.ini"

    def command_line(self) -> list[str]:
        return [self.binary]

    # settings

    def prepare(self) -> None:
        fresh = not self.config_home.exists()
        for folder in ("config", "data", "cache"):
            (self.home / folder).mkdir(parents=True, exist_ok=True)
        if fresh or self.service_url is not None or self.notifications_enabled is not None:
            self.write_settings()

    def write_settings(self) -> None:
        lines = ["[Settings]"]
        if self.service_url is not None:
            lines.append(f"serviceURL={_keyfile_value(self.service_url)}")
        if self.migrated:
            lines.append("cloudRelease015=true")
        if self.notifications_enabled is not None:
            lines.append(f"notificationsEnabled={'true' if self.notifications_enabled else 'false'}")
        if len(lines) == 1:
            return  # no key to write: the program starts without a settings file
        self.settings_path.parent.mkdir(parents=True, exist_ok=True)
        self.settings_path.write_text("\n".join(lines) + "\n", encoding="utf-8")

    def settings_text(self) -> str:
        """The settings file as it is now ("" when there is none)."""
        try:
            return self.settings_path.read_text(encoding="utf-8")
        except FileNotFoundError:
            return ""

    def run_again(self, timeout: float = 30.0) -> subprocess.CompletedProcess:
        """Launches the program a second time in the same home and session and waits for
        that launch to end."""
        return subprocess.run(self.command_line(), env=self.environment(), cwd=str(self.home),
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)

    def barrier(self, timeout: float = 30.0, **fields) -> dict:
        """A round trip to the program over the session bus: org.gtk.Actions.DescribeAll on
        its object, which its main loop answers after everything that reached it before
        (a notification server's signals, for one). Fails when another process owns the
        program's name."""
        from gi.repository import Gio, GLib

        self.ensure_running()
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        owner = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                              GLib.Variant("(s)", (APP_ID,)), None, Gio.DBusCallFlags.NONE,
                              int(timeout * 1000), None).unpack()[0]
        if owner != self.pid:
            raise AssertionError(f"{APP_ID} belongs to process {owner}, not to {self.pid}")
        bus.call_sync(APP_ID, APP_PATH, "org.gtk.Actions", "DescribeAll", None, None,
                      Gio.DBusCallFlags.NONE, int(timeout * 1000), None)
        return {"event": "barrier"}


# ---- the desktop's default handlers ------------------------------------------------------

URL_TYPES = ("x-scheme-handler/https", "x-scheme-handler/http", "x-scheme-handler/mailto")


def install_recorder(home: Path, record: Path, mime_types=URL_TYPES, exec_code: str = "%u") -> None:
    """Makes a recording script the default application of `mime_types` for the XDG
    folders under `home` (data/ and config/, as RuvuProcess sets them): started with
    addresses (%u) or files (%f), it writes each, one per line, to `record`."""
    script = home / "record-opened"
    script.write_text(f"#!/bin/sh\nprintf '%s\\n' \"$@\" >> '{record}'\n")
    script.chmod(0o755)
    applications = home / "data" / "applications"
    applications.mkdir(parents=True, exist_ok=True)
    (applications / "ruvu-test-recorder.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=Recorder\n"
        f"Exec={script} {exec_code}\nMimeType={''.join(t + ';' for t in mime_types)}\n"
        "NoDisplay=true\n")
    config = home / "config"
    config.mkdir(parents=True, exist_ok=True)
    (config / "mimeapps.list").write_text(
        "[Default Applications]\n" + "".join(f"{t}=ruvu-test-recorder.desktop\n" for t in mime_types))


class UrlRecorder:
    """A throwaway home (for the length of a test) whose default handler of https, http
    and mailto addresses records each address it is started with, one per line."""

    def __init__(self, test) -> None:
        folder = tempfile.TemporaryDirectory(prefix="ruvu-home-")
        test.addCleanup(folder.cleanup)
        self.home = Path(folder.name)
        self.record = self.home / "opened.txt"
        install_recorder(self.home, self.record)

    def text(self) -> str:
        """What the handler has recorded so far."""
        return self.record.read_text() if self.record.exists() else ""


# ---- a bus of the test's own -------------------------------------------------------------

SEALED_BUS_CONFIG = Path(__file__).resolve().parent / "sealed-bus" / "bus.conf"


def session_bus_config(socket: Path, *service_folders: Path) -> str:
    """A sealed session bus's configuration listening on `socket` whose service folders are
    the sealed bus's own (the accessibility bus's launcher) and `service_folders`: the bus
    starts what they name (the built program after it ended, a shell's service), nothing
    installed on the machine."""
    folders = [SEALED_BUS_CONFIG.parent / "services", *service_folders]
    services = "".join(f"  <servicedir>{folder}</servicedir>\n" for folder in folders)
    return f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
{services}  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="service_start_timeout">120000</limit>
</busconfig>
"""


class PrivateBus(ChildProcess):
    """A dbus-daemon of the test's own (standing in for the system bus, say); ready once it
    has printed its address. Like the session bus of run-in-session it is sealed from the
    machine (sealed-bus/bus.conf): no service installed here can be started on it. `config`
    names another configuration file."""

    name = "bus"
    ready_event = "output"

    def __init__(self, config: str | os.PathLike = SEALED_BUS_CONFIG,
                 extra_env: dict | None = None) -> None:
        super().__init__(extra_env=extra_env)
        self.config = Path(config)

    def command_line(self) -> list[str]:
        return ["dbus-daemon", f"--config-file={self.config}", "--nofork", "--print-address=1"]

    @property
    def address(self) -> str:
        return self.events("output")[0]["line"].strip()
