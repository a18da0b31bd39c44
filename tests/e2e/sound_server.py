"""A real sound server for the tests: PulseAudio with one null sink, in a runtime folder of
its own, recording every stream played on it.

    sounds = SoundServer().start_for(test)      # or: with SoundServer() as sounds:
    program = RuvuProcess(..., extra_env=sounds.client_environment())
    ...
    sounds.wait_for_played(1)                   # the streams played so far, at least one
    sounds.played()[0]["event.id"]              # "message-new-instant"

It needs only the pulseaudio and pulseaudio-utils packages and nothing of the session it
runs in (no D-Bus, no display, no login session): the server loads no default script, only
the native protocol on a socket in its own folder (anonymous clients allowed) and a null
sink, which plays in real time into nothing. A client finds it through the variables of
client_environment() (PULSE_SERVER, and a client configuration that never starts a server
of its own), so any session setup (run-in-session, a private bus, a real shell) only has
to hand those to the program.

What was played comes from the server's own log at level "info": for every stream (sink
input) it writes "Created input N "<media name>"" followed by the stream's properties. Each
stream is recorded as a dict of those properties (media.name, event.id, media.filename,
application.name, ...) with "index" added. A client that played a sound has had the
server's answer to the stream's creation, so the record is there when its call returns;
barrier() is a further round trip for callers that want one before asserting that nothing
was played.
"""

from __future__ import annotations

import os
import re
import shutil
import subprocess
from pathlib import Path

from process import ChildProcess, wait_until

SINK_NAME = "ruvu_null"
_CREATED = re.compile(r'sink-input\.c: Created input (\d+) ')
_PROPERTY = re.compile(r'sink-input\.c:\s{4,}([A-Za-z0-9_.-]+) = "(.*)"$')


def available() -> str | None:
    """Why the sound server cannot run here (None when it can): for skipping a test."""
    for tool in ("pulseaudio", "pactl"):
        if shutil.which(tool) is None:
            return f"{tool} is not installed (packages pulseaudio, pulseaudio-utils)"
    return None


class SoundServer(ChildProcess):
    """PulseAudio with a null sink, ready once a client has connected to it."""

    name = "sound"
    start_timeout = 30.0

    @property
    def runtime(self) -> Path:
        return self.home / "runtime"

    @property
    def socket(self) -> Path:
        return self.runtime / "native"

    @property
    def log_path(self) -> Path:
        return self.home / "pulseaudio.log"

    def environment(self) -> dict:
        env = super().environment()
        # Its own runtime folder; no session bus or sound server of the session's.
        env["XDG_RUNTIME_DIR"] = str(self.runtime)
        for name in ("DBUS_SESSION_BUS_ADDRESS", "PULSE_SERVER", "PULSE_CLIENTCONFIG"):
            env.pop(name, None)
        return env

    def prepare(self) -> None:
        self.runtime.mkdir(mode=0o700, parents=True, exist_ok=True)
        (self.home / "default.pa").write_text(
            f"load-module module-native-protocol-unix auth-anonymous=1 socket={self.socket}\n"
            f"load-module module-null-sink sink_name={SINK_NAME}\n"
            f"set-default-sink {SINK_NAME}\n")
        (self.home / "client.conf").write_text("autospawn = no\n")
        self.log_path.unlink(missing_ok=True)

    def command_line(self) -> list[str]:
        return ["pulseaudio", "--daemonize=no", "-n", f"--file={self.home / 'default.pa'}",
                "--exit-idle-time=-1", "--use-pid-file=no", "--system=no", "--disable-shm=yes",
                "--realtime=no", "--high-priority=no", f"--log-target=file:{self.log_path}",
                "--log-level=info"]

    def await_ready(self) -> None:
        def answers() -> bool:
            if not self.running():
                raise AssertionError("the sound server ended at its start:\n"
                                     + self.stderr_text()[-2000:] + self.log_text()[-2000:])
            return self.pactl("info").returncode == 0

        wait_until(answers, self.start_timeout, 0.1, "the sound server never answered")

    # for clients

    def client_environment(self) -> dict:
        """The variables that make a client (the program, a driver) play on this server."""
        return {"PULSE_SERVER": f"unix:{self.socket}",
                "PULSE_CLIENTCONFIG": str(self.home / "client.conf")}

    def pactl(self, *arguments: str) -> subprocess.CompletedProcess:
        env = dict(os.environ)
        env.update(self.client_environment())
        return subprocess.run(["pactl", *arguments], env=env, capture_output=True, text=True,
                              timeout=20)

    # what was played

    def log_text(self) -> str:
        try:
            return self.log_path.read_text(errors="replace")
        except FileNotFoundError:
            return ""

    def played(self, after: int = 0) -> list[dict]:
        """Every stream played so far (from the `after`th on), oldest first."""
        streams: list[dict] = []
        current: dict | None = None
        for line in self.log_text().splitlines():
            created = _CREATED.search(line)
            if created:
                current = {"index": int(created.group(1))}
                streams.append(current)
                continue
            prop = _PROPERTY.search(line) if current is not None else None
            if prop:
                current[prop.group(1)] = prop.group(2)
            else:
                current = None
        return streams[after:]

    def mark(self) -> int:
        """A position in what was played, for played(after=...)."""
        return len(self.played())

    def wait_for_played(self, count: int, after: int = 0, timeout: float = 30.0) -> list[dict]:
        """Waits until at least `count` streams were played from `after` on; returns them."""
        return wait_until(lambda: self.ensure_running() and
                          (lambda found: found if len(found) >= count else None)(
                              self.played(after)),
                          timeout, 0.1, f"fewer than {count} sounds were played")

    def barrier(self, timeout: float = 30.0, **fields) -> dict:
        """A round trip to the server: it has handled every request that reached it."""
        answer = self.pactl("list", "short", "sink-inputs")
        if answer.returncode != 0:
            raise AssertionError(f"the sound server did not answer: {answer.stderr}")
        return {"event": "barrier"}
