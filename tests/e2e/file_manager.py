#!/usr/bin/python3
"""A file manager for the tests (a stand-in, see standin.py): it owns
org.freedesktop.FileManager1 and records each ShowItems call (the file addresses and the
startup id) as a "ShowItems" event, showing nothing."""

from __future__ import annotations

from pathlib import Path

from standin import Service, StandIn, serve

INTERFACE = "org.freedesktop.FileManager1"
PATH = "/org/freedesktop/FileManager1"
XML = f"""<node><interface name="{INTERFACE}">
  <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
</interface></node>"""


class FileManagerService(Service):
    """Records what it is asked to show."""

    names = (INTERFACE,)

    def setup(self) -> None:
        interface = self.Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
        self.bus.register_object(PATH, interface, self.on_call, None, None)

    def on_call(self, _connection, sender, _path, _interface, method, params, invocation):
        uris, startup_id = params.unpack()
        self.record(method, kind="call", sender=sender, uris=list(uris), startup_id=startup_id)
        invocation.return_value(None)


class FileManager(StandIn):
    """The file manager as a child process of the test."""

    name = "file-manager"
    script = str(Path(__file__).resolve())


if __name__ == "__main__":
    serve(FileManagerService)
