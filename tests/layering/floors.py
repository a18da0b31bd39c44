#!/usr/bin/env python3
"""Checks the floor order of the source tree's rooms.

Every source file belongs to a room: the first folder under src/ (for src/linux/, the
folder below it, so that the desktop platform's rooms are told apart). Rooms stand on
floors, and a file may include headers of its own room and of rooms on lower floors only:

    platform    the interfaces the controller talks to
    ground      the record, texts, address rules, settings, continuations, identity
    window      the desk page (navigation, recovery, zoom, PageKeeper)
    alerts      the notification controls and presentation
    checking    the feed checks (Checker)
    app         RuvuApp: lifecycle, menus, the delegate overrides
    linux/...   the desktop platform, whose own rooms must not include each other in a
                circle
    main        main.cpp

Usage: floors.py SRC_DIR. Prints each include that breaks the order, and each circle of
rooms, and exits 1 if there is any.
"""

import pathlib
import re
import sys

FLOORS = {
    "platform": 0,
    "ground": 1,
    "window": 2,
    "alerts": 3,
    "checking": 4,
    "app": 5,
    "linux": 6,
    "main": 7,
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def room_of(relative: pathlib.PurePosixPath) -> str | None:
    parts = relative.parts
    if len(parts) == 1:
        return "main" if parts[0] == "main.cpp" else None
    if parts[0] == "linux":
        return "linux/" + parts[1] if len(parts) > 2 else "linux"
    return parts[0]


def floor_of(room: str) -> int | None:
    return FLOORS.get(room.split("/")[0])


def includes(source: pathlib.Path):
    for match in INCLUDE.finditer(source.read_text(encoding="utf-8", errors="replace")):
        yield pathlib.PurePosixPath(match.group(1))


def find_cycles(edges: dict[str, set[str]]) -> list[list[str]]:
    """The circles among the rooms, each once, as a list of rooms from its smallest."""
    cycles = []
    seen = set()

    def walk(start, room, path):
        for nxt in sorted(edges.get(room, ())):
            if nxt == start:
                cycle = path[:]
                key = frozenset(cycle)
                if key not in seen and min(cycle) == start:
                    seen.add(key)
                    cycles.append(cycle)
            elif nxt not in path and nxt > start:
                walk(start, nxt, path + [nxt])

    for start in sorted(edges):
        walk(start, start, [start])
    return cycles


def check(src: pathlib.Path) -> list[str]:
    problems = []
    edges: dict[str, set[str]] = {}
    for source in sorted(src.rglob("*")):
        if source.suffix not in (".h", ".cpp", ".in") or not source.is_file():
            continue
        relative = pathlib.PurePosixPath(source.relative_to(src).as_posix())
        room = room_of(relative)
        if room is None or floor_of(room) is None:
            problems.append(f"{relative}: in no known room")
            continue
        for included in includes(source):
            target = room_of(included)
            # Headers named by their folder alone ("command_input.h") are the room's own.
            if target is None or len(included.parts) == 1 or target == room:
                continue
            if floor_of(target) is None:
                problems.append(f"{relative}: includes {included} of no known room")
                continue
            edges.setdefault(room, set()).add(target)
            if floor_of(target) > floor_of(room):
                problems.append(f"{relative}: {room} includes {included} of the higher {target}")
            elif floor_of(target) == floor_of(room) and room.split("/")[0] != "linux":
                problems.append(f"{relative}: {room} includes {included} of {target}, "
                                "on the same floor")
    for cycle in find_cycles(edges):
        problems.append("rooms include each other in a circle: " + " -> ".join(cycle + cycle[:1]))
    return problems


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    problems = check(pathlib.Path(sys.argv[1]))
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print("every room includes only its own and lower floors; no circle of rooms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
