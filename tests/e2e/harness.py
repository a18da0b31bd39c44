"""Shared helpers for the end-to-end tests.

Each tests/e2e/test_*.py runs under tests/e2e/run-in-session: its own Xvfb display
(1600x1000) and a private D-Bus session bus. The environment names the pieces:

  RUVU_BINARY      the program (build/keldan-ruvu)
  RUVU_DRIVERS     the folder of the small adapter driver programs
  RUVU_SOURCE_DIR  the repository

What is here:

  DeskServer      the demo desk (demo/desk_server.py) on a free loopback port
  RuvuProcess     the program with a throwaway home, XDG folders and settings file
  wait_until      polling with a deadline
  find_frame, label_texts, find_by_role_and_name, press, dump
                  the accessibility tree (pyatspi)
  window_geometry, send_keys
                  X windows (xdotool)
  screenshot      the screen or one window (ImageMagick's import)

Every process is started with its pid recorded and stopped by that pid (or by the
process group it leads); every wait has a deadline.
"""

from __future__ import annotations

import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request
from pathlib import Path
from typing import Any, Callable

SOURCE_DIR = Path(os.environ.get("RUVU_SOURCE_DIR") or Path(__file__).resolve().parents[2])
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
APP_TITLE = "KELDAN Ruvu"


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


def _stop_process(process: subprocess.Popen, timeout: float, group: int | None = None) -> None:
    """SIGTERM to the process, then SIGKILL after the timeout. With group (a process
    group this harness created), what is left of the group is killed at the end."""
    if process.poll() is None:
        try:
            process.send_signal(signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            if group is not None:
                _kill_group(group)
            else:
                process.kill()
            process.wait(timeout)
    if group is not None:
        _kill_group(group)


def _kill_group(group: int) -> None:
    try:
        os.killpg(group, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass


# ---- the demo desk ---------------------------------------------------------------------

class HttpAnswer:
    """One HTTP answer as received, redirects not followed."""

    def __init__(self, status: int, headers, body: bytes) -> None:
        self.status = status
        self.headers = headers
        self.body = body

    @property
    def text(self) -> str:
        return self.body.decode("utf-8")

    def json(self) -> Any:
        return json.loads(self.body)


class _NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


_opener = urllib.request.build_opener(_NoRedirect)


class DeskServer:
    """The demo desk on 127.0.0.1 and a free port, for the length of a with block.

        with DeskServer(auto_sign_in=True) as desk:
            desk.add_event(kind="new_chat", customer="Guest 12")
            ... desk.base_url ...
    """

    def __init__(self, event_interval: float = 0, auto_sign_in: bool = False,
                 test_controls: bool = True, seed_events: int = 0,
                 start_timeout: float = 15.0) -> None:
        self.event_interval = event_interval
        self.seed_events = seed_events
        self.auto_sign_in = auto_sign_in
        self.test_controls = test_controls
        self.start_timeout = start_timeout
        self.process: subprocess.Popen | None = None
        self.pid: int | None = None
        self.port: int | None = None
        self._dir: tempfile.TemporaryDirectory | None = None
        self._log = None

    @property
    def base_url(self) -> str:
        assert self.port is not None, "the desk is not running"
        return f"http://127.0.0.1:{self.port}"

    def start(self) -> "DeskServer":
        self._dir = tempfile.TemporaryDirectory(prefix="ruvu-desk-")
        folder = Path(self._dir.name)
        port_file = folder / "port"
        command = [PYTHON, str(SOURCE_DIR / "demo" / "desk_server.py"), "--port", "0",
                   "--port-file", str(port_file), "--event-interval", str(self.event_interval),
                   "--seed-events", str(self.seed_events), "--verbose"]
        if self.auto_sign_in:
            command.append("--auto-sign-in")
        if self.test_controls:
            command.append("--test-controls")
        self._log = open(folder / "desk.log", "wb")
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=self._log,
                                        stderr=subprocess.STDOUT)
        self.pid = self.process.pid
        try:
            def port_written():
                if self.process.poll() is not None:
                    raise RuntimeError(f"desk exited with {self.process.returncode}: {self.log_text()}")
                text = port_file.read_text() if port_file.exists() else ""
                return int(text) if text.strip() else None

            self.port = wait_until(port_written, self.start_timeout, 0.05, "the desk wrote no port file")
            wait_until(lambda: self.request("GET", "/app").status == 200, self.start_timeout, 0.05,
                       "the desk does not answer")
        except BaseException:
            self.stop()
            raise
        return self

    def stop(self) -> None:
        if self.process is not None:
            _stop_process(self.process, 5.0)
        if self._log is not None:
            self._log.close()
            self._log = None

    def close(self) -> None:
        self.stop()
        if self._dir is not None:
            self._dir.cleanup()
            self._dir = None

    def __enter__(self) -> "DeskServer":
        return self.start()

    def __exit__(self, *exc) -> None:
        self.close()

    def log_text(self) -> str:
        if self._dir is None:
            return ""
        path = Path(self._dir.name) / "desk.log"
        return path.read_text(errors="replace") if path.exists() else ""

    # HTTP

    def request(self, method: str, path: str, body: bytes | None = None,
                headers: dict | None = None, timeout: float = 10.0) -> HttpAnswer:
        """One request to the desk; redirects come back as they are (303 with Location)."""
        req = urllib.request.Request(self.base_url + path, data=body, method=method,
                                     headers=headers or {})
        try:
            with _opener.open(req, timeout=timeout) as answer:
                return HttpAnswer(answer.status, answer.headers, answer.read())
        except urllib.error.HTTPError as answer:
            with answer:
                return HttpAnswer(answer.code, answer.headers, answer.read())

    def _control(self, method: str, path: str, value: Any = None) -> Any:
        body = None if value is None and method == "GET" else json.dumps(value).encode()
        answer = self.request(method, path, body, {"Content-Type": "application/json"})
        if answer.status != 200:
            raise AssertionError(f"{method} {path} answered {answer.status}: {answer.text}")
        return answer.json()

    def add_event(self, **fields) -> dict:
        """Appends one event; the given members replace the generated ones (None removes
        a member). Returns the event as the feed will show it."""
        return self._control("POST", "/__test/event", fields)

    def set_config(self, **settings) -> dict:
        """auto_sign_in=bool, account_id=int, user_id=int."""
        return self._control("POST", "/__test/config", settings)

    def requests(self) -> list[dict]:
        """Recent requests, oldest first: n, method, path (with query), session_cookie,
        signed_in, accept, time."""
        return self._control("GET", "/__test/requests")

    def feed_requests(self, signed_in: bool | None = None) -> list[dict]:
        """The requests for the notification feed, optionally only those with (or without)
        a valid session."""
        return [r for r in self.requests()
                if r["path"].split("?")[0] == "/app/notifications"
                and (signed_in is None or r["signed_in"] == signed_in)]

    def set_feed_status(self, status: int | None) -> None:
        """Makes the feed answer with this HTTP status; None restores it."""
        self._control("POST", "/__test/feed-status", {"status": status})


# ---- the program -----------------------------------------------------------------------

def _keyfile_value(text: str) -> str:
    """A text as a GLib key file string value (leading blanks and control characters escaped)."""
    out = text.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t").replace("\r", "\\r")
    stripped = out.lstrip(" ")
    return "\\s" * (len(out) - len(stripped)) + stripped


class RuvuProcess:
    """The program ($RUVU_BINARY) with a home of its own, for the length of a with block.

    The home holds config/, data/ and cache/, which become XDG_CONFIG_HOME,
    XDG_DATA_HOME and XDG_CACHE_HOME (and HOME is the home itself). Without `home` a
    temporary one is made and removed afterwards. Passing the same `home` again restarts
    the program on the same settings, cookies and cache (the caller owns that folder).

    The settings file ($XDG_CONFIG_HOME/keldan-ruvu/settings.ini) is written before
    the start when the home is new or when service_url or notifications_enabled is
    given: [Settings] with serviceURL, cloudRelease015=true (when migrated) and
    notificationsEnabled, each only when set (with none of them, no file is written).
    A restart with neither service_url nor notifications_enabled keeps the file the
    program left.
    """

    def __init__(self, home: str | os.PathLike | None = None, service_url: str | None = None,
                 notifications_enabled: bool | None = None, migrated: bool = True,
                 extra_env: dict | None = None, binary: str | None = None) -> None:
        self._own_home = tempfile.TemporaryDirectory(prefix="ruvu-home-") if home is None else None
        self.home = Path(self._own_home.name if self._own_home else home)
        self.service_url = service_url
        self.notifications_enabled = notifications_enabled
        self.migrated = migrated
        self.extra_env = dict(extra_env or {})
        self.binary = binary or os.environ.get("RUVU_BINARY") or str(SOURCE_DIR / "build" / "keldan-ruvu")
        self.config_home = self.home / "config"
        self.data_home = self.home / "data"
        self.cache_home = self.home / "cache"
        self.settings_path = self.config_home / "keldan-ruvu" / "settings.ini"
        self.process: subprocess.Popen | None = None
        self.pid: int | None = None
        self._group: int | None = None  # the process group of the current run, until stopped
        self._outputs: list = []
        self._run = 0

    # settings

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

    # the process

    def environment(self) -> dict:
        env = dict(os.environ)
        env.update({
            "HOME": str(self.home),
            "XDG_CONFIG_HOME": str(self.config_home),
            "XDG_DATA_HOME": str(self.data_home),
            "XDG_CACHE_HOME": str(self.cache_home),
        })
        env.update(self.extra_env)
        return env

    def start(self) -> "RuvuProcess":
        fresh = not self.config_home.exists()
        for folder in (self.config_home, self.data_home, self.cache_home):
            folder.mkdir(parents=True, exist_ok=True)
        if fresh or self.service_url is not None or self.notifications_enabled is not None:
            self.write_settings()
        self._run += 1
        self.stdout_path = self.home / f"stdout.{self._run}.log"
        self.stderr_path = self.home / f"stderr.{self._run}.log"
        stdout = open(self.stdout_path, "wb")
        stderr = open(self.stderr_path, "wb")
        self._outputs = [stdout, stderr]
        # A new session makes the program the leader of a process group of its own,
        # so whatever it spawns (web processes) can be ended with it.
        self.process = subprocess.Popen([self.binary], env=self.environment(), cwd=str(self.home),
                                        stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr,
                                        start_new_session=True)
        self.pid = self.process.pid
        self._group = self.pid
        return self

    @property
    def returncode(self) -> int | None:
        return None if self.process is None else self.process.poll()

    def running(self) -> bool:
        return self.process is not None and self.process.poll() is None

    def ensure_running(self) -> bool:
        """True while the program runs; raises StopWaiting once it has ended, so that
        wait_until(lambda: app.ensure_running() and ...) fails at once on a crash."""
        if not self.running():
            tail = self.stderr_text()[-2000:]
            raise StopWaiting(f"the program ended with status {self.returncode}; stderr ends:\n{tail}")
        return True

    def wait_exit(self, timeout: float = 10.0) -> int:
        """Waits for the program to end by itself and returns its exit status."""
        assert self.process is not None
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the program still runs after {timeout:g} s") from None

    def stop(self, timeout: float = 10.0) -> int | None:
        """SIGTERM to the program, a wait, then SIGKILL to the process group it leads."""
        if self.process is not None:
            # The group is ended once per run: its number is free for reuse afterwards.
            _stop_process(self.process, timeout, group=self._group)
            self._group = None
        for f in self._outputs:
            f.close()
        self._outputs = []
        return self.returncode

    def stdout_text(self) -> str:
        return self.stdout_path.read_text(errors="replace") if self.process else ""

    def stderr_text(self) -> str:
        return self.stderr_path.read_text(errors="replace") if self.process else ""

    def close(self) -> None:
        self.stop()
        if self._own_home is not None:
            self._own_home.cleanup()
            self._own_home = None

    def __enter__(self) -> "RuvuProcess":
        return self.start()

    def __exit__(self, *exc) -> None:
        self.close()


# ---- accessibility (AT-SPI) -------------------------------------------------------------

MAX_NODES = 4000  # a walk stops here: the web page's own tree can be large


def _pyatspi():
    import pyatspi  # imported on use: only the window tests need the accessibility bus

    return pyatspi


def _children(node) -> list:
    try:
        return [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:  # noqa: BLE001 (a node that went away has no children)
        return []


def walk(root, max_nodes: int = MAX_NODES):
    """The nodes under root (root first, breadth first), at most max_nodes of them."""
    queue = [root]
    seen = 0
    while queue and seen < max_nodes:
        node = queue.pop(0)
        if node is None:
            continue
        seen += 1
        yield node
        queue.extend(_children(node))


def _role_matches(node, role) -> bool:
    try:
        return node.getRoleName() == role if isinstance(role, str) else node.getRole() == role
    except Exception:  # noqa: BLE001
        return False


def find_frame(title: str = APP_TITLE, timeout: float = 20.0, pid: int | None = None,
               process: "RuvuProcess | None" = None):
    """The top-level frame with this title (of the process pid, when given). With a
    RuvuProcess, only its frame counts, and the wait fails at once if it ends."""
    pyatspi = _pyatspi()
    if process is not None and pid is None:
        pid = process.pid

    def search():
        if process is not None:
            process.ensure_running()
        desktop = pyatspi.Registry.getDesktop(0)
        for app in _children(desktop):
            try:
                if pid is not None and app.get_process_id() != pid:
                    continue
            except Exception:  # noqa: BLE001
                continue
            for window in _children(app):
                try:
                    if window.getRole() == pyatspi.ROLE_FRAME and window.name == title:
                        return window
                except Exception:  # noqa: BLE001
                    continue
        return None

    return wait_until(search, timeout, 0.25, f"no accessible frame titled {title!r}")


def node_text(node) -> str:
    """A node's text: its Text interface when it has one, otherwise its name."""
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except Exception:  # noqa: BLE001 (no Text interface)
        try:
            return node.name or ""
        except Exception:  # noqa: BLE001
            return ""


def label_texts(frame) -> list[str]:
    """The texts of all labels under frame, in tree order."""
    return [node_text(n) for n in walk(frame) if _role_matches(n, "label")]


def find_by_role_and_name(root, role, name: str):
    """The first node under root with this role (a pyatspi ROLE_* or a role name such
    as "push button") and this exact name; None when there is none."""
    for node in walk(root):
        try:
            if _role_matches(node, role) and node.name == name:
                return node
        except Exception:  # noqa: BLE001
            continue
    return None


def press(node) -> None:
    """Performs the node's first action (a button's press)."""
    node.queryAction().doAction(0)


def dump(root, max_nodes: int = 600) -> str:
    """The tree under root as indented text (role, name, text), to print on a failure."""
    lines = []

    def visit(node, depth: int) -> None:
        if len(lines) >= max_nodes:
            return
        try:
            role, name = node.getRoleName(), node.name
        except Exception as error:  # noqa: BLE001
            lines.append("  " * depth + f"<gone: {error}>")
            return
        text = node_text(node)
        extra = f" text={text!r}" if text and text != name else ""
        lines.append("  " * depth + f"[{role}] {name!r}{extra}")
        for child in _children(node):
            visit(child, depth + 1)

    visit(root, 0)
    return "\n".join(lines)


# ---- X windows ----------------------------------------------------------------------------

def _run(command: list[str], timeout: float = 10.0) -> str:
    return subprocess.run(command, check=True, capture_output=True, text=True,
                          timeout=timeout).stdout


def _title_pattern(title: str) -> str:
    """An exact-match POSIX extended regular expression for a window title."""
    return "^" + re.sub(r"([\\.^$|?*+()\[\]{}])", r"\\\1", title) + "$"


def window_ids(title: str = APP_TITLE, only_visible: bool = True) -> list[str]:
    command = ["xdotool", "search"]
    if only_visible:
        command.append("--onlyvisible")
    command += ["--name", _title_pattern(title)]
    result = subprocess.run(command, capture_output=True, text=True, timeout=10)
    return result.stdout.split()  # xdotool exits 1 when nothing matches


def window_geometry(title: str = APP_TITLE, timeout: float = 10.0) -> dict:
    """{"id", "x", "y", "width", "height"} of the visible window with this exact title."""

    def lookup():
        ids = window_ids(title)
        if not ids:
            return None
        values = {}
        for line in _run(["xdotool", "getwindowgeometry", "--shell", ids[-1]]).splitlines():
            key, _, value = line.partition("=")
            values[key.strip()] = value.strip()
        return {"id": ids[-1], "x": int(values["X"]), "y": int(values["Y"]),
                "width": int(values["WIDTH"]), "height": int(values["HEIGHT"])}

    return wait_until(lookup, timeout, 0.2, f"no visible window titled {title!r}")


def send_keys(window_id: str, keys: str) -> None:
    """Focuses the window and types a key combination such as "ctrl+q" through XTEST
    (real key events: GTK ignores events sent to a window directly)."""
    _run(["xdotool", "windowfocus", window_id])
    time.sleep(0.2)
    _run(["xdotool", "key", "--clearmodifiers", keys])


# ---- screenshots --------------------------------------------------------------------------

def screenshot(path: str | os.PathLike, window_id: str | None = None) -> Path:
    """Saves the whole screen (or one window) as an image; returns the path."""
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    _run(["import", "-window", window_id or "root", str(path)], timeout=30)
    return path
