#!/usr/bin/env python3
"""Checks that the manual page (data/keldan-ruvu.1) lists exactly the options the program's
--help shows, and that man renders it without a warning.

Usage: check_manual.py MANUAL_PAGE PROGRAM
"""

import os
import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])(--?[a-z][a-z-]*)")


def manual_options(page: str) -> set[str]:
    """The options that the OPTIONS section's tagged paragraphs name."""
    lines = open(page, encoding="utf-8").read().splitlines()
    options: set[str] = set()
    in_options = False
    for index, line in enumerate(lines):
        if line.startswith(".SH"):
            in_options = line.strip() == ".SH OPTIONS"
        elif in_options and line.startswith(".TP") and index + 1 < len(lines):
            tag = lines[index + 1].replace("\\-", "-")
            options |= set(OPTION.findall(tag.split(" ", 1)[1] if " " in tag else ""))
    return options


def help_options(program: str) -> set[str]:
    env = {k: v for k, v in os.environ.items() if k not in ("LANGUAGE", "LC_MESSAGES")}
    env["LC_ALL"] = "C"
    shown = subprocess.run([program, "--help"], capture_output=True, text=True, env=env,
                           check=True).stdout
    options: set[str] = set()
    for line in shown.splitlines():
        if line.startswith("  -"):
            options |= set(OPTION.findall(line.split("  ")[1]))
    return options


def main() -> int:
    page, program = sys.argv[1], sys.argv[2]
    faults = []
    listed, shown = manual_options(page), help_options(program)
    for option in sorted(shown - listed):
        faults.append(f"{page}: --help shows {option}, the manual page does not")
    for option in sorted(listed - shown):
        faults.append(f"{page}: the manual page lists {option}, --help does not show it")
    rendered = subprocess.run(["man", "--warnings", "-l", "-Tutf8", "-Z", page],
                              capture_output=True, text=True,
                              env={**os.environ, "LC_ALL": "C.UTF-8", "MANWIDTH": "80"})
    if rendered.returncode != 0 or rendered.stderr.strip():
        faults.append(f"{page}: man warns: {rendered.stderr.strip()}")
    for fault in faults:
        print(fault)
    if not faults:
        print(f"the manual page lists the {len(shown)} options of --help and renders cleanly")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
