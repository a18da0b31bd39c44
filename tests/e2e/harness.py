"""The helpers of the end-to-end tests, in one place for the tests to import.

Each tests/e2e/test_*.py runs under tests/e2e/run-in-session: its own Xvfb display
(1600x1000) and a private D-Bus session bus, sealed from the machine's installed
services (sealed-bus/bus.conf). The environment names the pieces:

  RUVU_BINARY      the program (build/keldan-ruvu)
  RUVU_DRIVERS     the folder of the small adapter driver programs
  RUVU_SOURCE_DIR  the repository

The helpers live in modules by concern, and are all named here:

  process.py        waiting (wait_until), child processes (ChildProcess, descendants), the
                    program (RuvuProcess), the desktop's default handlers (install_recorder,
                    UrlRecorder), a bus of the test's own (PrivateBus), the hand-off
                    spacing (HAND_OFF_SPACING)
  desk.py           the demo desk (DeskServer, HttpAnswer) and the one writer of an HTTP
                    answer (send)
  accessibility.py  the accessibility tree (find_frame, application_node, find_node,
                    wait_for_node, label_texts, wait_for_label, node_text, walk, press, dump)

X windows, clicks and keys are in x11.py; the adapter drivers in drivers.py; the D-Bus
stand-ins in standin.py and the modules it names.
"""

from __future__ import annotations

from pathlib import Path  # noqa: F401 (tests use harness.Path)

from accessibility import (MAX_NODES, application_node, dump, find_frame, find_node,  # noqa: F401
                           label_texts, node_text, press, wait_for_label, wait_for_node, walk)
from desk import DeskServer, HttpAnswer, send  # noqa: F401
from process import (APP_ID, APP_PATH, APP_TITLE, HAND_OFF_SPACING, PYTHON,  # noqa: F401
                     SANITIZED, SEALED_BUS_CONFIG, SOURCE_DIR, STOP_TIMEOUT, URL_TYPES, ChildProcess,
                     PrivateBus, RuvuProcess, StopWaiting, UrlRecorder, descendants,
                     install_recorder, session_bus_config, wait_until)
