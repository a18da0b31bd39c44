#!/usr/bin/python3
"""Measures the real program against the demo desk and prints a table: how long until the
window is on screen and until the first check has answered, how much memory the program
and the web engine processes it started hold once settled, and how much processor time
they use while idling with the ten-second checks running.

Run it under a virtual display and a private session bus (scripts/bench does):
    tests/e2e/run-in-session /usr/bin/python3 bench/program_figures.py --binary build/keldan-ruvu
"""

import argparse
import os
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
import harness  # noqa: E402
from footprint import tree as descendants  # noqa: E402  (the pid and every process below it)

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def rss_kib(pid: int) -> int:
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def cpu_seconds(pid: int) -> float:
    try:
        fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS
    except OSError:
        return 0.0


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--idle", type=float, default=60.0, help="seconds of idle measurement")
    args = parser.parse_args()

    rows = []
    with harness.DeskServer(event_interval=0, auto_sign_in=True, test_controls=True) as desk:
        started = time.monotonic()
        with harness.RuvuProcess(service_url=desk.base_url, notifications_enabled=True,
                                 binary=str(Path(args.binary).resolve())) as program:
            frame = harness.find_frame(process=program, timeout=60)
            shown = time.monotonic() - started
            harness.wait_until(lambda: "Connected · chats and tickets" in harness.label_texts(frame),
                               60, message="the program never connected")
            connected = time.monotonic() - started
            time.sleep(5)  # let the engine settle

            pids = descendants(program.pid)
            rss_program = rss_kib(program.pid)
            rss_all = sum(rss_kib(p) for p in pids)
            cpu_before = sum(cpu_seconds(p) for p in pids)
            checks_before = len(desk.feed_requests())
            time.sleep(args.idle)
            pids = descendants(program.pid)
            cpu_after = sum(cpu_seconds(p) for p in pids)
            checks = len(desk.feed_requests()) - checks_before

    rows.append(("window on screen after launch", f"{shown:.2f} s"))
    rows.append(("first check answered (\"Connected\") after launch", f"{connected:.2f} s"))
    rows.append(("resident memory, program process", f"{rss_program / 1024:.1f} MiB"))
    rows.append((f"resident memory, program + web engine ({len(pids)} processes)",
                 f"{rss_all / 1024:.1f} MiB"))
    rows.append((f"processor time while idle, {args.idle:.0f} s, all processes",
                 f"{cpu_after - cpu_before:.2f} s ({100 * (cpu_after - cpu_before) / args.idle:.2f} %)"))
    rows.append((f"feed checks made in those {args.idle:.0f} s", str(checks)))

    width = max(len(name) for name, _ in rows)
    print(f"| {'figure'.ljust(width)} | value |")
    print(f"|{'-' * (width + 2)}|-------|")
    for name, value in rows:
        print(f"| {name.ljust(width)} | {value} |")


if __name__ == "__main__":
    main()
