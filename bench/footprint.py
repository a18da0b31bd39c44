#!/usr/bin/python3
"""What the program costs while it waits, side by side with what a user would keep open
instead: Debian's Chromium in --app= mode and a bare WebKitGTK 4.1 window (bench/
bare_webview.cpp), each on the same two pages of the demo desk served on loopback.

  busy   about 210 KB of DOM built by the page's script, a 5-second timer updating it
  quiet  the same DOM, built once, no timers

Subjects:

  chromium           Chromium --app on the page
  chromium-polling   the same on the page with a poller: the page's own script asks
                     /app/notifications every 10 s for what is new after the last position,
                     with the program's request (same path, Accept header and cookies), and
                     reads the answer: a pinned tab of the desk
  bare               the bare WebKitGTK window on the page
  bare-polling       the bare window on the page with the poller
  program            the program on the page (its own checks every 10 s)
  program-before     with --before PATH: an earlier build of the program, beside the others

Each run starts one subject alone under its own Xvfb and private D-Bus session (tests/e2e/
run-in-session), with a fresh demo desk and, for the program, the tests' recording
notification server; the subjects take turns within each round. A run measures:

  launch → first GET /app      from the launch to the desk's log of the first request of /app
  launch → desk page loaded    to the page's load event (a request the page makes from it)
  launch → "Connected"         (the program) to the first signed-in feed request the desk
                               answered: the check whose answer shows "Connected"
  total PSS                    the sum of Pss in /proc/<pid>/smaps_rollup over the subject's
                               whole process tree (web, network, GPU/zygote processes, sandbox
                               helpers), after the settle time; the display and bus are not in
                               that tree
  idle CPU-s per hour          processor time of every thread of the tree over the window (the
                               scheduler's own clock of each thread, /proc/<pid>/task/<tid>/
                               schedstat, read every 0.1 s), window shown and then hidden: the
                               program's window closed (WM_DELETE_WINDOW: it hides into the
                               tray), the bare window hidden with gtk_widget_hide (SIGUSR1),
                               Chromium's top-level windows unmapped (xdotool windowunmap);
                               without a window manager there is nothing that would minimise
  checks                       feed requests in each window, and for the program the longest
                               gap while hidden
  processor time per check     (derived) a checking subject's idle CPU less that of its twin
                               without checks (the same engine on the page without the poller;
                               for the program, the bare window), over its checks
  profile of one check         (checking subjects, --profile-pages) each thread's processor
                               time over --profile-checks checks with the window hidden: in the
                               second around each check and over the whole period; for the
                               program also the D-Bus messages it sent
  1,000-event answer           (the program) from the desk's answer carrying 1,000 new events
                               to the last of their notifications at the recording server;
                               every event must be notified exactly once

and, in one run of its own, the program's PSS after the first minute and after N minutes
on the busy page with one new event in each feed answer (growth). The table ends with the
program's goals against the figures of the same run.

  scripts/bench footprint [--rounds 3] [--settle 60] [--window 180] [--growth-minutes 10]
                          [--before PATH] [--profile-checks 30] [--reprint JSON]

The inner runs (--run) print one JSON line each; the outer run prints the table.
"""

from __future__ import annotations

import argparse
import http.client
import json
import re
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

SUBJECTS = ("chromium", "chromium-polling", "bare", "bare-polling", "program")
PAGES = ("busy", "quiet")
# What a subject runs: the polling anchors are the same engines on the page with a poller.
ENGINE = {"chromium": "chromium", "chromium-polling": "chromium", "bare": "bare",
          "bare-polling": "bare", "program": "program", "program-before": "program"}
# Each subject's twin without checks: the difference between the two is what checking costs.
# The program's is the bare engine: the program is that engine plus its checks and its own
# small window.
TWIN = {"program": "bare", "program-before": "bare", "chromium-polling": "chromium",
        "bare-polling": "bare"}
CHECK_PERIOD = 10  # seconds between two checks

PAGE_TEMPLATE = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Demo desk · conversations</title>
<style>
 body { font-family: system-ui, sans-serif; margin: 0; background: #f4f5f7; color: #1f2328; }
 header { background: #1d3b53; color: #fff; padding: 14px 28px; }
 table { border-collapse: collapse; margin: 20px; background: #fff; }
 td { padding: 4px 10px; border-bottom: 1px solid #e3e5e8; font-size: 13px; }
 tr.fresh td { background: #fff7d6; }
</style></head>
<body><header><h1>Demo desk</h1><span id="clock">–</span></header>
<table><tbody id="rows"></tbody></table>
<script>
const names = ["Amara Okafor", "Lukas Brandt", "Sofia Marchetti", "Hiroshi Tanaka",
               "Priya Raman", "Mateo Alvarez", "Ingrid Solberg", "Kwame Mensah"];
const subjects = ["Is the trail jacket waterproof?", "Order arrived damaged",
                  "Refund for returned backpack", "Parcel stuck in transit"];
const rows = document.getElementById("rows");
function cells(i, round) {
  return `<td>#${10000 + i}</td><td>${names[(i + round) % names.length]}</td>` +
         `<td>${subjects[(i * 7 + round) % subjects.length]}</td>` +
         `<td><a href="/app/conversations/${10000 + i}">open</a></td>` +
         `<td>${new Date(Date.now() - i * 61000).toISOString()}</td>`;
}
for (let i = 0; i < 720; i++) {
  const row = document.createElement("tr");
  row.innerHTML = cells(i, 0);
  rows.appendChild(row);
}
let round = 0;
function update() {
  round++;
  document.getElementById("clock").textContent = new Date().toISOString();
  for (let k = 0; k < 60; k++) {
    const i = (round * 61 + k * 12) % rows.children.length;
    const row = rows.children[i];
    row.innerHTML = cells(i, round);
    row.className = round % 2 ? "fresh" : "";
  }
}
/*TIMER*/
// The launch figures take the load event from the desk's log of this request.
addEventListener("load", () => { fetch("/app/loaded", {credentials: "same-origin"}).catch(() => {}); });
/*POLLER*/
</script></body></html>
"""

# What a pinned browser tab of the desk does instead of the program: the page itself asks
# the feed every ten seconds for what is new after the last position, with the request the
# program's check makes (same path, same Accept header, same cookies) and reads the answer.
POLLER = """
let after = null;
async function check() {
  const u = after === null ? "/app/notifications" : "/app/notifications?after=" + after;
  try {
    const r = await fetch(u, {credentials: "same-origin", headers: {Accept: "application/json"}});
    if (!r.ok) return;
    const answer = await r.json();
    if (Number.isInteger(answer.latest)) after = answer.latest;
  } catch (e) {}
}
check();
setInterval(check, 10000);
"""


def write_page(kind: str, folder: Path, polling: bool = False) -> Path:
    path = folder / f"{kind}{'-polling' if polling else ''}.html"
    timer = "setInterval(update, 5000);" if kind == "busy" else ""
    text = PAGE_TEMPLATE.replace("/*TIMER*/", timer).replace("/*POLLER*/", POLLER if polling else "")
    path.write_text(text, encoding="utf-8")
    return path


def is_feed(request: dict) -> bool:
    return request["path"].startswith("/app/notifications")


# ---- /proc ------------------------------------------------------------------------------

def tree(pid: int) -> list[int]:
    """The pid and every process below it."""
    children: dict[int, list[int]] = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry.name))
    found, queue = [], [pid]
    while queue:
        current = queue.pop()
        found.append(current)
        queue.extend(children.get(current, []))
    return found


def process_name(pid: int) -> str:
    """The process's name, with Chromium's process type (--type=renderer, ...) when it has one."""
    try:
        name = Path(f"/proc/{pid}/comm").read_text().strip()
        # (Chromium rewrites its command line into one text with blanks.)
        command = Path(f"/proc/{pid}/cmdline").read_bytes().decode(errors="replace")
    except OSError:
        return "?"
    kind = re.search(r"--type=([\w-]+)", command)
    return f"{name}:{kind.group(1)}" if kind else name


def rollup_kib(pid: int, *fields: str) -> int:
    """The sum of these fields of /proc/<pid>/smaps_rollup, in KiB."""
    total = 0
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            if line.split(":")[0] in fields:
                total += int(line.split()[1])
    except OSError:
        pass
    return total


def pss_kib(pid: int) -> int:
    return rollup_kib(pid, "Pss")


def tree_uss(pid: int) -> int:
    """Private memory (USS, KiB) of the tree: unlike PSS, no share of pages that other
    programs on the machine map too."""
    return sum(rollup_kib(p, "Private_Clean", "Private_Dirty") for p in tree(pid))


def tree_pss(pid: int) -> tuple[int, list[tuple[str, int]]]:
    """Total PSS (KiB) of the tree and each process's (name, KiB), largest first."""
    each = [(process_name(p), pss_kib(p)) for p in tree(pid)]
    each.sort(key=lambda item: -item[1])
    return sum(k for _, k in each), each


def top_mappings(pid: int, count: int = 8) -> list[tuple[str, int]]:
    """Where one process's PSS goes: Pss summed by mapping name (file, [heap], [anon]...)."""
    totals: dict[str, int] = {}
    name = "?"
    try:
        lines = Path(f"/proc/{pid}/smaps").read_text().splitlines()
    except OSError:
        return []
    for line in lines:
        head = line.split(maxsplit=5)
        if len(head) >= 5 and "-" in head[0] and ":" not in head[0]:
            name = head[5].strip() if len(head) == 6 else "[anon]"
            if name.startswith("/memfd:"):
                name = "/memfd:" + name.split(":", 1)[1].split(" ")[0]
        elif line.startswith("Pss:"):
            totals[name] = totals.get(name, 0) + int(line.split()[1])
    return sorted(totals.items(), key=lambda item: -item[1])[:count]


def thread_clocks(pids: list[int]) -> dict[tuple[int, int], tuple[str, str, int]]:
    """Every thread of these processes: (pid, tid) → (process, thread name, ns on a CPU so
    far, from /proc/<pid>/task/<tid>/schedstat: scheduler-exact, not sampled)."""
    clocks = {}
    for pid in pids:
        name = process_name(pid)
        try:
            tids = [int(t.name) for t in Path(f"/proc/{pid}/task").iterdir()]
        except OSError:
            continue
        for tid in tids:
            base = Path(f"/proc/{pid}/task/{tid}")
            try:
                ns = int((base / "schedstat").read_text().split()[0])
                thread = (base / "comm").read_text().strip()
            except (OSError, ValueError, IndexError):
                continue
            clocks[(pid, tid)] = (name, thread, ns)
    return clocks


class ClockSamples:
    """The scheduler clocks of every thread of a process tree, read every `interval` seconds:
    a thread's processor time between two readings is the difference of its clocks. Summed
    over consecutive readings, a thread that starts or ends on the way costs what it ran (up
    to its last reading), unlike a difference of /proc/<pid>/stat, which counts in 10 ms ticks
    and loses the threads that ended."""

    def __init__(self, pid: int, interval: float = 0.1) -> None:
        self.pid = pid
        self.interval = interval
        self.samples: list[tuple[float, dict]] = []

    def take(self) -> None:
        self.samples.append((time.time(), thread_clocks(tree(self.pid))))

    def run_for(self, seconds: float, until=None) -> None:
        """Reads for `seconds`, or until `until()` is true."""
        end = time.time() + seconds
        while True:
            self.take()
            if time.time() >= end or (until is not None and until()):
                return
            time.sleep(self.interval)

    def spent(self, start: float | None = None, end: float | None = None) -> dict:
        """ns on a CPU by thread ((pid, tid) → (process, thread, ns)) between the readings
        nearest after `start` and nearest before `end` (all of them by default)."""
        chosen = [s for s in self.samples if (start is None or s[0] >= start)
                  and (end is None or s[0] <= end)]
        totals: dict = {}
        for (_, before), (_, after) in zip(chosen, chosen[1:]):
            for key, (process, thread, ns) in after.items():
                earlier = before.get(key)
                grown = ns - earlier[2] if earlier else ns  # new: all of its life
                _, _, total = totals.get(key, (process, thread, 0))
                totals[key] = (process, thread, total + grown)
        return totals

    def span(self) -> float:
        return self.samples[-1][0] - self.samples[0][0]


def idle_cpu(pid: int, seconds: float) -> tuple[float, dict[str, float]]:
    """CPU-seconds per hour of the tree over the next `seconds`, in all and by process."""
    clocks = ClockSamples(pid)
    clocks.run_for(seconds)
    scale = 3600 / clocks.span() / 1e9
    by_process: dict[str, float] = {}
    for (process_id, _), (process, _, ns) in clocks.spent().items():
        name = f"{process} ({process_id})"
        by_process[name] = by_process.get(name, 0) + ns * scale
    return sum(by_process.values()), by_process


# ---- one run (under run-in-session) --------------------------------------------------------

def run_one(args) -> dict:
    import harness
    from notification_server import NotificationServer
    from status_notifier_watcher import StatusNotifierWatcher

    class Desk(harness.DeskServer):
        def command_line(self) -> list[str]:
            return super().command_line() + ["--keep-events", "2000",
                                             "--desk-page", str(args.page_file)]

    class Subject(harness.ChildProcess):
        def __init__(self, name: str, command: list[str]) -> None:
            super().__init__()
            self.name = name
            self._command = command

        def command_line(self) -> list[str]:
            return self._command

    result: dict = {"subject": args.run, "page": args.page, "window": args.window}
    engine = ENGINE[args.run]
    offset = time.time() - time.monotonic()  # the desk logs wall-clock times
    with Desk(event_interval=0, auto_sign_in=True, test_controls=True) as desk:
        url = desk.base_url + "/app"
        server = NotificationServer().start() if engine == "program" else None
        # A tray, as the agent's desktop has: closing the window hides it there (where no
        # tray shows, the program minimises it instead).
        tray = StatusNotifierWatcher().start() if engine == "program" else None
        chromium_home = None
        try:
            if engine == "program":
                subject = harness.RuvuProcess(service_url=desk.base_url,
                                              notifications_enabled=True, binary=args.binary)
            elif engine == "bare":
                subject = Subject("bare", [args.binary, url])
            else:
                chromium_home = tempfile.mkdtemp(prefix="ruvu-bench-chromium-")
                subject = Subject("chromium", [
                    args.binary, f"--app={url}", f"--user-data-dir={chromium_home}", "--no-first-run",
                    "--no-default-browser-check", "--disable-gpu", "--password-store=basic",
                    "--window-size=1240,820", *(["--no-sandbox"] if os.geteuid() == 0 else [])])
            launched = time.time()
            with subject:
                def first(predicate):
                    def find():
                        subject.ensure_running()
                        return next((r for r in desk.requests() if predicate(r)), None)
                    return harness.wait_until(find, 60, 0.05, "no such request")

                def checks_since(n: int) -> list[float]:
                    return [r["time"] for r in desk.requests() if r["n"] > n and is_feed(r)]

                # (the desk's own start-up asked for /app once before the launch)
                app = first(lambda r: r["method"] == "GET" and r["path"] == "/app"
                            and r["time"] >= launched)
                result["launch_to_app"] = app["time"] - launched
                first(lambda r: r["path"] == "/app" and r["signed_in"])
                loaded = first(lambda r: r["path"] == "/app/loaded" and r["signed_in"])
                result["launch_to_load"] = loaded["time"] - launched
                if engine == "program":
                    # The first check of the signed-in page: its answer shows "Connected".
                    feed = first(lambda r: is_feed(r) and r["signed_in"] and r["time"] >= launched)
                    result["launch_to_feed"] = feed["time"] - launched
                time.sleep(max(0.0, launched + args.settle - time.time()))
                if args.growth_minutes:
                    result.update(growth(subject, desk, server, args.growth_minutes))
                    return result
                result["pss"], each = tree_pss(subject.pid)
                result["uss"] = tree_uss(subject.pid)
                result["processes"] = each
                result["mappings"] = {f"{name} ({pid})": top_mappings(pid)
                                      for pid in tree(subject.pid)
                                      for name in [process_name(pid)] if pss_kib(pid) > 4096}
                seen = desk.requests()[-1]["n"]
                result["cpu_shown"], result["cpu_shown_by_process"] = idle_cpu(subject.pid,
                                                                               args.window)
                result["checks_shown"] = len(checks_since(seen))
                hide(engine, subject)
                time.sleep(args.hidden_settle)
                seen = desk.requests()[-1]["n"]
                hidden_from = time.time()
                result["cpu_hidden"], result["cpu_hidden_by_process"] = idle_cpu(subject.pid,
                                                                                 args.window)
                times = [hidden_from] + checks_since(seen)
                result["checks_hidden"] = len(times) - 1
                result["hidden_longest_gap"] = max(
                    b - a for a, b in zip(times, times[1:] + [time.time()]))
                if args.profile_checks:
                    result["profile"] = profile_checks(subject, desk, args.profile_checks,
                                                       engine == "program")
                if engine == "program":
                    result["pss_hidden"] = tree_pss(subject.pid)[0]
                if args.run == "program":
                    result.update(burst(subject, desk, server, offset, args.burst))
        finally:
            if server is not None:
                server.close()
            if tray is not None:
                tray.close()
            if chromium_home is not None:
                shutil.rmtree(chromium_home, ignore_errors=True)
    return result


# ---- a profile of one check (a checking subject, window hidden) ------------------------------

def bus_messages_from(unique_name: str, seconds: float) -> subprocess.Popen:
    """A dbus-monitor of the session bus for `seconds`: the messages that one connection
    sends, one line each (its --profile output)."""
    return subprocess.Popen(["timeout", str(seconds), "dbus-monitor", "--session", "--profile",
                             f"sender='{unique_name}'"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)


def profile_checks(program, desk, count: int, on_bus: bool) -> dict:
    """Processor time of each thread of a subject's process tree, per check, over `count`
    checks with the window hidden and nothing new on the feed: in the second around each
    check (from 0.2 s before the desk saw its request to 0.8 s after) and over the whole
    time between checks. With `on_bus` (the program), also the D-Bus messages it sent."""
    from gi.repository import Gio, GLib

    import harness

    unique = None
    if on_bus:
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        unique = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "GetNameOwner",
                               GLib.Variant("(s)", (harness.APP_ID,)), None,
                               Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
    # Start and end just after a check, so the span holds `count` whole periods.
    seen = desk.requests()[-1]["n"]

    def next_check(after: int) -> dict:
        return harness.wait_until(
            lambda: next((r for r in desk.requests() if r["n"] > after and is_feed(r)), None),
            3 * CHECK_PERIOD, 0.05, "no check came")

    start = next_check(seen)
    time.sleep(1.0)
    monitor = bus_messages_from(unique, count * CHECK_PERIOD + 5) if unique else None
    clocks = ClockSamples(program.pid, interval=0.05)

    def checks_after_start() -> list[dict]:
        return [r for r in desk.requests() if r["n"] > start["n"] and is_feed(r)]

    def done() -> bool:
        checks = checks_after_start()
        return len(checks) >= count and time.time() > checks[count - 1]["time"] + 1.0

    clocks.run_for(count * CHECK_PERIOD * 3, until=done)
    sent = []
    if monitor is not None:
        monitor.terminate()
        sent = monitor.communicate()[0].splitlines()
    checks = checks_after_start()[:count]
    in_check: dict = {}
    for request in checks:
        for key, (_, _, ns) in clocks.spent(request["time"] - 0.2, request["time"] + 0.8).items():
            in_check[key] = in_check.get(key, 0) + ns
    whole = clocks.spent()
    rows = []
    for key in sorted(whole, key=lambda k: -whole[k][2]):
        process, thread, ns = whole[key]
        if ns == 0:
            continue
        rows.append({"process": process, "pid": key[0], "thread": thread,
                     "check_us": in_check.get(key, 0) / len(checks) / 1000,
                     "period_us": ns / 1000 * CHECK_PERIOD / clocks.span()})
    messages = [line for line in sent if line and not line.startswith("#")]
    kinds: dict[str, int] = {}
    for line in messages:
        fields = line.split("\t")
        member = fields[-1] if len(fields) > 6 else "?"
        interface = fields[-2] if len(fields) > 6 else "?"
        kinds[f"{fields[0]} {interface}.{member}"] = kinds.get(f"{fields[0]} {interface}.{member}", 0) + 1
    return {"checks": len(checks), "span": clocks.span(), "threads": rows,
            "bus_message_kinds": kinds}


def hide(kind: str, subject) -> None:
    import x11

    if kind == "program":
        for window in x11.window_ids():
            x11.close_window(window)
        harness_wait(lambda: not x11.window_ids(), "the program's window stayed on screen")
    elif kind == "bare":
        os.kill(subject.pid, signal.SIGUSR1)
        harness_wait(lambda: not x11.windows_of(subject.pid), "the bare window stayed on screen")
    else:
        for pid in tree(subject.pid):
            for window in x11.windows_of(pid):
                subprocess.run(["xdotool", "windowunmap", window], check=False, timeout=10)
        harness_wait(lambda: not any(x11.windows_of(p) for p in tree(subject.pid)),
                     "Chromium's window stayed on screen")


def harness_wait(predicate, message: str) -> None:
    import harness

    harness.wait_until(predicate, 30, 0.2, message)


def burst(program, desk, server, offset: float, count: int) -> dict:
    """Puts `count` new events into one feed answer and times their notifications."""
    if not count:
        return {}
    import harness

    def feed_requests() -> list[dict]:
        return [r for r in desk.requests() if r["path"].startswith("/app/notifications")]

    mark = server.mark()
    # The feed answers 503 while the events go in (a check or two fail, as on a busy desk),
    # so that the next answer carries all of them.
    desk.set_feed_status(503)
    connection = http.client.HTTPConnection("127.0.0.1", desk.port, timeout=30)
    try:
        for i in range(count):
            body = json.dumps({"kind": "new_chat", "customer": f"Guest {i}", "subject": f"Burst {i}"})
            connection.request("POST", "/__test/event", body, {"Content-Type": "application/json"})
            answer = connection.getresponse()
            answer.read()
            if answer.status != 200:
                return {"burst_error": f"the desk answered {answer.status} to an event"}
    finally:
        connection.close()
    desk.set_feed_status(None)
    restored = time.time()
    answered = harness.wait_until(
        lambda: next((r for r in feed_requests() if r["time"] > restored), None), 30, 0.02,
        "no check came")
    # The request is logged just before its answer is written.
    answered_at = answered["time"] - offset
    notes = server.wait_for_count("Notify", count, after=mark, timeout=120,
                                  body=lambda b: "Burst " in (b or ""))
    last_at = max(n["time"] for n in notes)
    # One more check with nothing new, and a round trip, before counting.
    after_burst = feed_requests()[-1]["n"]
    harness.wait_until(lambda: feed_requests()[-1]["n"] > after_burst, 30, 0.1, "no check came")
    program.barrier()
    server.barrier()
    numbers = sorted(int(m.group(1)) for n in server.notifications()
                     for m in [re.search(r"Burst (\d+)", n.get("body") or "")] if m)
    return {"burst_seconds": last_at - answered_at, "burst_notified": len(numbers),
            "burst_each_once": numbers == list(range(count))}


def growth(program, desk, server, minutes: float) -> dict:
    """PSS after one minute and after `minutes`, with one new event in each feed answer."""
    def feed_count() -> int:
        return sum(1 for r in desk.requests() if r["path"].startswith("/app/notifications"))

    started = time.monotonic()
    samples = []
    seen = feed_count()
    desk.add_event()
    while True:
        elapsed = time.monotonic() - started
        if elapsed >= minutes * 60:
            break
        now = feed_count()
        if now != seen:  # a check took the last event: one more for the next
            seen = now
            desk.add_event()
        if not samples or elapsed >= 60 * len(samples):
            samples.append((elapsed, tree_pss(program.pid)[0], tree_uss(program.pid)))
        time.sleep(0.5)
    samples.append((time.monotonic() - started, tree_pss(program.pid)[0], tree_uss(program.pid)))
    at_one = next((sample for sample in samples if sample[0] >= 60), samples[0])
    return {"growth_samples": samples, "pss_first_minute": at_one[1], "pss_end": samples[-1][1],
            "uss_first_minute": at_one[2], "uss_end": samples[-1][2],
            "notified": len(server.notifications())}


# ---- the table -------------------------------------------------------------------------------

def median_range(values: list[float], scale: float = 1.0, digits: int = 0) -> str:
    if not values:
        return "–"
    values = [v * scale for v in values]
    text = f"{statistics.median(values):.{digits}f}"
    if len(values) > 1:
        text += f" ({min(values):.{digits}f}–{max(values):.{digits}f})"
    return text


def ratio(values: list[float], reference: list[float]) -> str:
    if not values or not reference or statistics.median(reference) == 0:
        return "–"
    return f"{statistics.median(values) / statistics.median(reference):.2f}×"


NAMES = {"chromium": "Chromium --app", "chromium-polling": "Chromium --app, polling page",
         "bare": "bare WebKitGTK window", "bare-polling": "bare WebKitGTK window, polling page",
         "program": "KELDAN Ruvu", "program-before": "KELDAN Ruvu, earlier build (--before)"}


def values_of(results: list[dict], subject: str, page: str, key: str) -> list[float]:
    return [r[key] for r in results if r["subject"] == subject and r["page"] == page and key in r]


def median_of(results: list[dict], subject: str, page: str, key: str) -> float | None:
    got = values_of(results, subject, page, key)
    return statistics.median(got) if got else None


# The page on which a check's cost is derived: on the busy page the page's own timer swings
# the idle figures between runs by more than all the checks cost.
CHECK_PAGE = "quiet"


def per_check_ms(results: list[dict], subject: str, page: str, state: str,
                 twin: str | None = None) -> float | None:
    """Processor time of one check, ms: the subject's idle CPU-s/h less its twin's (the same
    engine, or for the program the bare engine, without checks; or the twin given), over its
    checks per hour."""
    cpu = median_of(results, subject, page, f"cpu_{state}")
    twin = median_of(results, twin or TWIN[subject], page, f"cpu_{state}")
    checks = median_of(results, subject, page, f"checks_{state}")
    windows = [r.get("window") for r in results if r["subject"] == subject and r.get("window")]
    if cpu is None or twin is None or not checks or not windows:
        return None
    per_hour = checks * 3600 / statistics.median(windows)
    return (cpu - twin) / per_hour * 1000


def print_table(results: list[dict], growth_result: dict | None) -> None:
    def values(subject: str, page: str, key: str) -> list[float]:
        return values_of(results, subject, page, key)

    rows = []
    for page in PAGES:
        for key, label, scale, digits in (("pss", "total PSS, MB", 1 / 1024, 0),
                                          ("uss", "total private (USS), MB", 1 / 1024, 0),
                                          ("cpu_shown", "idle CPU-s/h, window shown", 1, 1),
                                          ("cpu_hidden", "idle CPU-s/h, window hidden", 1, 1),
                                          ("checks_shown", "checks in the shown window", 1, 0),
                                          ("checks_hidden", "checks in the hidden window", 1, 0),
                                          ("launch_to_app", "launch → first GET /app, s", 1, 2),
                                          ("launch_to_load", "launch → desk page loaded, s", 1, 2),
                                          ("launch_to_feed", "launch → \"Connected\" (first check), s", 1, 2)):
            reference = values("chromium", page, "launch_to_load" if key == "launch_to_feed" else key)
            counts_checks = key.startswith("checks")
            for subject in ENGINE:
                got = values(subject, page, key)
                if not got or (counts_checks and subject not in TWIN):
                    continue
                rows.append((page, label, NAMES[subject], median_range(got, scale, digits),
                             "" if subject == "chromium" or counts_checks
                             else ratio(got, reference)))
        for state in ("shown", "hidden"):
            if page != CHECK_PAGE:
                continue
            for subject in TWIN:
                ms = per_check_ms(results, subject, page, state)
                if ms is not None:
                    rows.append((page, f"processor time per check, window {state}, ms",
                                 NAMES[subject], f"{ms:.1f}", ""))
            for subject in ("program", "program-before"):
                ms = per_check_ms(results, subject, page, state, "bare-polling")
                if ms is not None:
                    rows.append((page, f"… of it beyond the bare window's polling page, {state}, ms",
                                 NAMES[subject], f"{ms:.1f}", ""))
    burst_seconds = [r["burst_seconds"] for r in results if "burst_seconds" in r]
    if burst_seconds:
        once = all(r.get("burst_each_once") for r in results if "burst_seconds" in r)
        rows.append(("both", "1,000 events → last notification, s", NAMES["program"],
                     median_range(burst_seconds, 1, 2) + (" each once" if once else " NOT each once"),
                     ""))
    checks = [r["checks_hidden"] for r in results if r["subject"] == "program" and "checks_hidden" in r]
    if checks:
        gaps = [r["hidden_longest_gap"] for r in results
                if r["subject"] == "program" and "hidden_longest_gap" in r]
        rows.append(("both", "checks while hidden (longest gap, s)", NAMES["program"],
                     f"{median_range(checks)} ({max(gaps):.1f})", ""))
    if growth_result:
        first = growth_result["pss_first_minute"] / 1024
        end = growth_result["pss_end"] / 1024
        rows.append(("busy", f"PSS growth, 1 → {growth_result['minutes']:g} min, MB",
                     NAMES["program"], f"{first:.1f} → {end:.1f} ({end - first:+.1f})", ""))
        first = growth_result["uss_first_minute"] / 1024
        end = growth_result["uss_end"] / 1024
        rows.append(("busy", f"USS growth, 1 → {growth_result['minutes']:g} min, MB",
                     NAMES["program"], f"{first:.1f} → {end:.1f} ({end - first:+.1f})", ""))
        spread = ", ".join(f"{pss / 1024:.0f}" for _, pss, _ in growth_result["growth_samples"])
        print(f"PSS each minute of the growth run, MB: {spread}")
    print_rows(("page", "figure", "subject", "median (range)", "÷ Chromium"), rows)
    print_goals(results)


def print_rows(header: tuple, rows: list[tuple]) -> None:
    widths = [max(len(str(row[i])) for row in rows + [header]) for i in range(len(header))]
    print("| " + " | ".join(h.ljust(w) for h, w in zip(header, widths)) + " |")
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for row in rows:
        print("| " + " | ".join(str(c).ljust(w) for c, w in zip(row, widths)) + " |")


def print_goals(results: list[dict]) -> None:
    """The program's goals, each against the figures of this run."""
    rows = []

    def goal(text: str, got: float | None, limit: float | None, unit: str = "") -> None:
        if got is None or limit is None:
            return
        rows.append((text, f"{got:.2f}{unit}", f"{limit:.2f}{unit}",
                     "met" if got <= limit + 1e-9 else "missed"))

    for page in PAGES:
        for state in ("shown", "hidden") if page == CHECK_PAGE else ():
            goal(f"{page}, {state}: processor time per check ≤ 3 ms",
                 per_check_ms(results, "program", page, state), 3.0, " ms")
        bare = median_of(results, "bare", page, "cpu_hidden")
        goal(f"{page}, hidden: idle ≤ bare engine + 1.5 CPU-s/h",
             median_of(results, "program", page, "cpu_hidden"),
             None if bare is None else bare + 1.5)
        for state in ("shown", "hidden"):
            goal(f"{page}, {state}: idle ≤ the polling Chromium tab (CPU-s/h)",
                 median_of(results, "program", page, f"cpu_{state}"),
                 median_of(results, "chromium-polling", page, f"cpu_{state}"))
        bare = median_of(results, "bare", page, "pss")
        program = median_of(results, "program", page, "pss")
        goal(f"{page}: total PSS ≤ 1.1 × bare engine (MB)",
             None if program is None else program / 1024, None if bare is None else bare * 1.1 / 1024)
        goal(f"{page}: launch → \"Connected\" ≤ Chromium's launch → load (s)",
             median_of(results, "program", page, "launch_to_feed"),
             median_of(results, "chromium", page, "launch_to_load"))
    if rows:
        print()
        print_rows(("goal", "KELDAN Ruvu", "limit", ""), rows)


def print_profile(results: list[dict]) -> None:
    """The per-thread profile of one check of each checking subject, from its last run."""
    for subject in TWIN:
        runs = [r for r in results if r.get("profile") and r["subject"] == subject]
        if not runs:
            continue
        profile = runs[-1]["profile"]
        print(f"\n{NAMES[subject]}: one check, window hidden, {runs[-1]['page']} page: processor "
              f"time by thread, µs ({profile['checks']} checks over {profile['span']:.0f} s)")
        # Threads of one name in one kind of process together; the small ones of each
        # process as one row.
        groups: dict[tuple[str, str], list[float]] = {}
        for row in profile["threads"]:
            group = groups.setdefault((row["process"], row["thread"]), [0.0, 0.0])
            group[0] += row["check_us"]
            group[1] += row["period_us"]
        total_check = sum(g[0] for g in groups.values())
        total_period = sum(g[1] for g in groups.values())
        rows, others = [], {}
        for (process, thread), (check, period) in sorted(groups.items(), key=lambda i: -i[1][1]):
            if period >= 0.02 * total_period:
                rows.append((process, thread, f"{check:.0f}", f"{period:.0f}"))
            else:
                other = others.setdefault(process, [0.0, 0.0])
                other[0] += check
                other[1] += period
        for process, (check, period) in sorted(others.items(), key=lambda i: -i[1][1]):
            rows.append((process, "(other threads)", f"{check:.0f}", f"{period:.0f}"))
        rows.append(("all", "", f"{total_check:.0f}", f"{total_period:.0f}"))
        print_rows(("process", "thread", "in the check's second", "per 10 s"), rows)
        if subject == "program":
            # (dbus-monitor is told of its own name by the bus, whatever its match)
            kinds = {k: v for k, v in profile["bus_message_kinds"].items()
                     if not k.startswith("sig org.freedesktop.DBus.Name")}
            print(f"D-Bus messages sent by the program per check: "
                  f"{sum(kinds.values()) / profile['checks']:.1f}"
                  + (" (" + ", ".join(f"{k} ×{v}" for k, v in sorted(kinds.items())) + ")"
                     if kinds else ""))


def print_report(results: list[dict], growth_result: dict | None) -> None:
    print_table([r for r in results if not r.get("failed")], growth_result)
    print_profile(results)
    print_breakdown(results)


def print_breakdown(results: list[dict]) -> None:
    """Where each subject's PSS goes, from its last run on the busy page."""
    for subject in ENGINE:
        runs = [r for r in results if r["subject"] == subject and r["page"] == "busy" and "processes" in r]
        if not runs:
            continue
        run = runs[-1]
        parts = ", ".join(f"{name} {kib / 1024:.0f}" for name, kib in run["processes"] if kib)
        print(f"\n{subject}: {run['pss'] / 1024:.0f} MB = {parts}")
        for key in ("cpu_shown_by_process", "cpu_hidden_by_process"):
            if key in run:
                spent = ", ".join(f"{name} {value:.1f}" for name, value in
                                  sorted(run[key].items(), key=lambda item: -item[1]) if value)
                print(f"  CPU-s/h {key.split('_')[1]}: {spent}")
        for process, mappings in run["mappings"].items():
            shown = ", ".join(f"{Path(name).name or name} {kib / 1024:.1f}" for name, kib in mappings)
            print(f"  {process}: {shown}")


# ---- the outer run ---------------------------------------------------------------------------

def inner(args, subject: str, page: str, page_file: Path, growth_minutes: float = 0) -> dict:
    # The growth run starts counting at the launch: its first reading is at one minute.
    settle = 0 if growth_minutes else args.settle
    binary = os.path.abspath(
        {"program": args.program, "bare": args.bare, "chromium": args.chromium}[ENGINE[subject]]
        if subject != "program-before" else args.before)
    command = [str(ROOT / "tests" / "e2e" / "run-in-session"), sys.executable, __file__,
               "--run", subject, "--page", page, "--page-file", str(page_file),
               "--binary", binary, "--settle", str(settle), "--window", str(args.window),
               "--hidden-settle", str(args.hidden_settle), "--burst", str(args.burst),
               "--growth-minutes", str(growth_minutes),
               "--profile-checks", str(args.profile_checks if subject in TWIN
                                       and page in args.profile_pages.split(",") else 0)]
    env = dict(os.environ, RUVU_SOURCE_DIR=str(ROOT))
    done = subprocess.run(command, capture_output=True, text=True, env=env)
    lines = [l for l in done.stdout.splitlines() if l.startswith("{")]
    if done.returncode != 0 or not lines:
        sys.stderr.write(f"bench: {subject} on the {page} page failed ({done.returncode}):\n"
                         f"{done.stdout[-2000:]}{done.stderr[-3000:]}\n")
        return {"subject": subject, "page": page, "failed": True}
    return json.loads(lines[-1])


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default=str(ROOT / "build" / "keldan-ruvu"))
    parser.add_argument("--bare", default=str(ROOT / "build" / "bare_webview"))
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--settle", type=float, default=60, help="seconds from launch to the PSS reading")
    parser.add_argument("--window", type=float, default=180, help="seconds of each CPU window")
    parser.add_argument("--hidden-settle", type=float, default=15,
                        help="seconds between hiding the window and its CPU window")
    parser.add_argument("--growth-minutes", type=float, default=10, help="0 skips the growth run")
    parser.add_argument("--burst", type=int, default=1000, help="events in the burst answer; 0 skips it")
    parser.add_argument("--profile-checks", type=int, default=30,
                        help="checks in the profile of the program's hidden checks; 0 skips it")
    parser.add_argument("--subjects", default=",".join(SUBJECTS))
    parser.add_argument("--before", help="an earlier build of the program, measured beside the "
                        "others as one more subject (its before and after in one run)")
    parser.add_argument("--profile-pages", default="quiet",
                        help="the pages on which the checking subjects' checks are profiled")
    parser.add_argument("--pages", default=",".join(PAGES))
    parser.add_argument("--json", help="also write every run's results to this file")
    parser.add_argument("--reprint", help="print the tables of an earlier run's --json file")
    # One run, under run-in-session.
    parser.add_argument("--run", choices=list(ENGINE), help=argparse.SUPPRESS)
    parser.add_argument("--page", help=argparse.SUPPRESS)
    parser.add_argument("--page-file", help=argparse.SUPPRESS)
    parser.add_argument("--binary", help=argparse.SUPPRESS)
    args = parser.parse_args()

    if args.run:
        print(json.dumps(run_one(args)), flush=True)
        return

    if args.reprint:
        saved = json.loads(Path(args.reprint).read_text())
        print_report(saved["runs"], saved["growth"])
        return
    subjects = [s for s in args.subjects.split(",") if s]
    if args.before:
        subjects.append("program-before")
    pages = [p for p in args.pages.split(",") if p]
    results: list[dict] = []
    growth_result = None
    with tempfile.TemporaryDirectory(prefix="ruvu-bench-pages-") as folder:
        page_files = {(p, polling): write_page(p, Path(folder), polling)
                      for p in PAGES for polling in (False, True)}
        for round_number in range(args.rounds):
            for page in pages:
                # Interleaved: each round starts with the next subject.
                order = subjects[round_number % len(subjects):] + subjects[:round_number % len(subjects)]
                for subject in order:
                    sys.stderr.write(f"bench: round {round_number + 1}, {subject}, {page} page\n")
                    results.append(inner(args, subject, page,
                                         page_files[(page, subject.endswith("-polling"))]))
        if args.growth_minutes and "program" in subjects:
            sys.stderr.write(f"bench: growth over {args.growth_minutes:g} minutes\n")
            growth_result = inner(args, "program", "busy", page_files[("busy", False)],
                                  growth_minutes=args.growth_minutes)
            growth_result["minutes"] = args.growth_minutes
            if growth_result.get("failed"):
                growth_result = None
    if args.json:
        Path(args.json).write_text(json.dumps({"runs": results, "growth": growth_result}, indent=1))
    print(f"Footprint: {args.rounds} rounds, settle {args.settle:g} s, CPU windows {args.window:g} s "
          f"(hidden after {args.hidden_settle:g} s more), growth {args.growth_minutes:g} min")
    print_report(results, growth_result)
    failed = [r for r in results if r.get("failed")]
    if failed:
        print(f"\n{len(failed)} runs failed: " + ", ".join(f"{r['subject']}/{r['page']}" for r in failed))
        sys.exit(1)


if __name__ == "__main__":
    main()
