"""The web process extension comes only from the program's own folder. A copy of the built
program in a folder of its own (its binary and, below that folder, its own module) sits in
a folder that others can write to, and someone has planted a module one folder above it,
where an installed program's prefix would be: the program loads its own module (its
checks reach the desk) and the planted module never runs (the desk never hears from it)."""

from __future__ import annotations

import os
import shutil
import tempfile
import unittest
from pathlib import Path

import harness

EXTENSION_FOLDER = Path("lib") / "keldan-ruvu" / "web-extensions"


def build_folder() -> Path:
    binary = Path(os.environ.get("RUVU_BINARY") or harness.SOURCE_DIR / "build" / "keldan-ruvu")
    return binary.resolve().parent


class WebExtensionFolder(unittest.TestCase):
    def test_a_module_planted_above_the_program_s_folder_is_never_loaded(self):
        built = build_folder()
        planted = built / "tests" / "planted" / "planted_web_extension.so"
        self.assertTrue(planted.exists(), f"{planted} was not built")
        scratch = tempfile.TemporaryDirectory(prefix="ruvu-extension-")
        self.addCleanup(scratch.cleanup)
        shared = Path(scratch.name) / "shared"
        # The program's own folder: the binary and its module below it.
        own = shared / "ruvu"
        (own / EXTENSION_FOLDER).mkdir(parents=True)
        shutil.copy2(built / "keldan-ruvu", own / "keldan-ruvu")
        shutil.copy2(built / EXTENSION_FOLDER / "keldan-ruvu-scripts.so",
                     own / EXTENSION_FOLDER / "keldan-ruvu-scripts.so")
        # One folder above it, writable by anyone: the planted module.
        (shared / EXTENSION_FOLDER).mkdir(parents=True)
        shutil.copy2(planted, shared / EXTENSION_FOLDER / "planted.so")
        shared.chmod(0o777)

        desk = harness.DeskServer(auto_sign_in=True).start()
        self.addCleanup(desk.close)
        program = harness.RuvuProcess(service_url=desk.base_url, binary=str(own / "keldan-ruvu"))
        program.start()
        self.addCleanup(program.close)
        # The program's own module runs its checks.
        harness.wait_until(lambda: program.ensure_running()
                           and len(desk.feed_requests(signed_in=True)) >= 2, 60,
                           message="no checks: the program's own module was not loaded")
        program.barrier()
        ran = [r for r in desk.requests() if r["path"].startswith("/planted-module-ran")]
        self.assertEqual(ran, [], "the planted module ran in the desk page")


if __name__ == "__main__":
    unittest.main()
