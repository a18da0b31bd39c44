#!/usr/bin/python3
"""The login manager's side of sleep and wake for the tests (a stand-in, see standin.py),
on a bus of the test's own that stands in for the system bus (--bus-address).

It owns org.freedesktop.login1 (unless --no-name: then it is any other client of the bus)
and sends PrepareForSleep when told:

  {"op": "emit", "starting": bool, "path": …, "interface": …}
      PrepareForSleep(starting) from that object path and interface (by default logind's
      own, /org/freedesktop/login1 and org.freedesktop.login1.Manager)
"""

from __future__ import annotations

from pathlib import Path

from standin import Service, StandIn, serve

PATH = "/org/freedesktop/login1"
INTERFACE = "org.freedesktop.login1.Manager"


class LoginService(Service):
    """Sends logind's PrepareForSleep signal."""

    @classmethod
    def add_arguments(cls, parser) -> None:
        parser.add_argument("--no-name", action="store_true", help="own no name")

    def setup(self) -> None:
        self.names = () if self.options.no_name else ("org.freedesktop.login1",)

    def command(self, op: str, command: dict) -> dict:
        if op != "emit":
            return super().command(op, command)
        self.emit(command.get("path", PATH), command.get("interface", INTERFACE),
                  "PrepareForSleep", "(b)", command["starting"])
        return {}


class LoginManager(StandIn):
    """The login manager (or, with own_name false, a stranger) as a child process."""

    name = "login-manager"
    script = str(Path(__file__).resolve())

    def __init__(self, bus_address: str, own_name: bool = True) -> None:
        super().__init__(*([] if own_name else ["--no-name"]), bus_address=bus_address)

    def prepare_for_sleep(self, starting: bool, path: str = PATH, interface: str = INTERFACE) -> None:
        """Sends the signal; the bus has passed it on once this returns."""
        self.ask("emit", starting=starting, path=path, interface=interface)


if __name__ == "__main__":
    serve(LoginService)
