#!/usr/bin/python3
"""Records what tray items tell their hosts (a stand-in, see standin.py): every
org.kde.StatusNotifierItem signal on the test's session bus (NewTitle, NewIcon,
NewToolTip, NewStatus, …, from any sender), each as an event named by the signal with the
sender, the object path and the arguments. A host reads an item's properties anew only
when such a signal names them (waybar reads just the ones the signal names), so a change
without its signal stays unseen there. It is ready once the bus is sure to route those
signals to it.
"""

from __future__ import annotations

from pathlib import Path

from standin import Service, StandIn, plain, serve

INTERFACE = "org.kde.StatusNotifierItem"


class TraySignalService(Service):
    """Records tray items' signals."""

    def setup(self) -> None:
        self.bus.signal_subscribe(None, INTERFACE, None, None, None,
                                  self.Gio.DBusSignalFlags.NONE, self.on_signal)

    def on_signal(self, _bus, sender, path, _interface, member, params) -> None:
        self.record(member, kind="signal", sender=sender, path=path, args=plain(params))


class TraySignals(StandIn):
    """The recorder as a child process of the test."""

    name = "tray-signals"
    script = str(Path(__file__).resolve())


if __name__ == "__main__":
    serve(TraySignalService)
