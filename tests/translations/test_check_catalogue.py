#!/usr/bin/env python3
"""The catalogue check on two small broken source trees: it must name each fault."""

import pathlib
import subprocess
import sys
import unittest

HERE = pathlib.Path(__file__).resolve().parent
CHECK = HERE / "check_catalogue.py"


def check(fixture: str) -> str:
    """What the check prints on the fixture; it must fail there."""
    result = subprocess.run([sys.executable, str(CHECK), str(HERE / "fixtures" / fixture)],
                            capture_output=True, text=True)
    if result.returncode != 1:
        raise AssertionError(f"the check passed {fixture}:\n{result.stdout}")
    return result.stdout


class CatalogueCheck(unittest.TestCase):
    def assertNamed(self, printed: str, faults: list[str]):
        for fault in faults:
            self.assertIn(fault, printed)

    def test_a_text_added_after_the_catalogue_or_left_unmarked_fails(self):
        printed = check("stale")
        self.assertNamed(printed, [
            'kPlain ("Not marked") is not marked N_',
            "po/keldan-ruvu.pot lacks 'Added later': run po/update",
            "po/xx.po: missing 'Added later'",
        ])
        # A separator without words is no text to translate; the translated text no fault.
        self.assertNotIn("kSeparator", printed)
        self.assertNotIn("'Hello'", printed)

    def test_a_lost_placeholder_a_fuzzy_entry_and_a_missing_flag_fail(self):
        self.assertNamed(check("placeholders"), [
            "'Saved {file}' keeps ['file'] but its translation has []",
            "po/xx.po fails msgfmt --check",
            "fuzzy 'Changed wording'",
            "'Lost {file}' has placeholders but no python-brace-format flag",
        ])


if __name__ == "__main__":
    unittest.main()
