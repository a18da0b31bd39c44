"""Downloads that do not end well, end to end, from a small loopback desk of the test's own:
a response cut short of its Content-Length (plain, in an encoding the engine saves as it
was sent, or half of a gzip stream), one larger than the size limit, and one that
never ends (quit while it runs, or the program killed and started again) each leave no
file in the download folder, neither under its name nor as the engine's partial
".wkdownload" file, and a cut-short or too-large one is announced "Download failed:
<name>". A saved program is announced "· shown in its folder", and its banner's click
shows it selected in the file manager (org.freedesktop.FileManager1), or opens its folder
where no file manager answers, never the program."""

from __future__ import annotations

import gzip
import http.server
import os
import tempfile
import threading
import time
import unittest
from pathlib import Path

import harness
from notification_server import NotificationServer
from x11 import click, focus_window, key, window_geometry

MiB = 1024 * 1024
EXE = b"MZ" + bytes(62) + b"This program cannot be run in DOS mode.\r\n" + bytes(400)

# A PDF's streams are compressed already: gzip gains nothing on them.
INCOMPRESSIBLE = b"%PDF-1.4\n" + os.urandom(MiB)
INCOMPRESSIBLE_GZIP = gzip.compress(INCOMPRESSIBLE)
# A table that gzip shrinks a hundredfold.
TABLE = b"".join(b"%08d,Northwind Outfitters,refund,open\n" % n for n in range(500_000))
TABLE_GZIP = gzip.compress(TABLE)

PAGE = b"""<!doctype html><title>Attachments</title>
<p><a download href="/app/files/packed.pdf">Save packed</a></p>
<p><a download href="/app/files/half.pdf">Save half</a></p>
<p><a download href="/app/files/tickets.csv">Save tickets</a></p>
<p><a download href="/app/files/contract.pdf">Save contract</a></p>
<p><a download href="/app/files/big.bin">Save big</a></p>
<p><a download href="/app/files/endless.bin">Save endless</a></p>
<p><a download href="/app/files/setup.exe">Save setup</a></p>"""


def isolated(text: str) -> str:
    """A name the desk supplied, as a banner shows it: in a Unicode isolate."""
    return "\u2068" + text + "\u2069"


class LoopbackDesk:
    """The desk's page and its files on 127.0.0.1, each answer as the test needs it."""

    def __init__(self) -> None:
        self.stopping = threading.Event()
        desk = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def head(self, length: int | None, content_type: str,
                     encoding: str | None = None) -> None:
                self.send_response(200)
                self.send_header("Content-Type", content_type)
                if encoding is not None:
                    self.send_header("Content-Encoding", encoding)
                if length is not None:
                    self.send_header("Content-Length", str(length))
                self.send_header("Connection", "close")
                self.end_headers()

            def do_GET(self):
                self.close_connection = True
                try:
                    self.answer()
                except (BrokenPipeError, ConnectionResetError):
                    pass

            def answer(self):
                path = self.path.split("?")[0]
                if path == "/app":
                    self.head(len(PAGE), "text/html; charset=utf-8")
                    self.wfile.write(PAGE)
                elif path == "/app/files/contract.pdf":
                    # 6 MiB announced, the connection closed after 1 MiB.
                    self.head(6 * MiB, "application/pdf")
                    self.wfile.write(b"%PDF-1.4\n" + bytes(MiB - 9))
                elif path == "/app/files/packed.pdf":
                    # 2 MiB announced in an encoding the engine does not know, the
                    # connection closed after 512 KiB.
                    self.head(2 * MiB, "application/pdf", "x-unknown")
                    self.wfile.write(b"%PDF-1.4\n" + bytes(MiB // 2 - 9))
                elif path == "/app/files/half.pdf":
                    # Half of a gzip stream, its whole length announced.
                    self.head(len(INCOMPRESSIBLE_GZIP), "application/pdf", "gzip")
                    self.wfile.write(INCOMPRESSIBLE_GZIP[:len(INCOMPRESSIBLE_GZIP) // 2])
                elif path == "/app/files/tickets.csv":
                    self.head(len(TABLE_GZIP), "text/csv", "gzip")
                    self.wfile.write(TABLE_GZIP)
                elif path == "/app/files/big.bin":
                    self.head(3 * MiB, "application/octet-stream")
                    self.wfile.write(bytes(3 * MiB))
                elif path == "/app/files/endless.bin":
                    self.head(None, "application/octet-stream")
                    chunk = bytes(64 * 1024)
                    while not desk.stopping.is_set():
                        self.wfile.write(chunk)
                        time.sleep(0.005)
                elif path == "/app/files/setup.exe":
                    self.head(len(EXE), "application/octet-stream")
                    self.wfile.write(EXE)
                else:
                    body = b"not here"
                    self.send_response(404)
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.base_url = f"http://127.0.0.1:{self.server.server_address[1]}"

    def close(self) -> None:
        self.stopping.set()
        self.server.shutdown()
        self.server.server_close()


class DownloadBounds(unittest.TestCase):
    def setUp(self):
        home = tempfile.TemporaryDirectory(prefix="ruvu-download-bounds-")
        self.addCleanup(home.cleanup)
        self.home = Path(home.name)
        self.downloads = self.home / "Downloads"
        self.server = NotificationServer().start()
        self.addCleanup(self.server.close)
        self.desk = LoopbackDesk()
        self.addCleanup(self.desk.close)

    def start(self, limit_mib: int | None = None) -> None:
        settings = self.home / "config" / "keldan-ruvu" / "settings.ini"
        settings.parent.mkdir(parents=True, exist_ok=True)
        settings.write_text(
            f"[Settings]\nserviceURL={self.desk.base_url}\ncloudRelease015=true\n"
            "notificationsEnabled=true\n"
            + (f"downloadLimitMiB={limit_mib}\n" if limit_mib is not None else ""))
        self.program = harness.RuvuProcess(home=self.home).start()
        self.addCleanup(self.program.close)
        self.frame = harness.find_frame(process=self.program, timeout=30)
        focus_window(window_geometry(harness.APP_TITLE)["id"])

    def save(self, link: str) -> None:
        import pyatspi

        click(harness.wait_for_node(self.frame, pyatspi.ROLE_LINK, link, timeout=30))

    def left(self) -> list[str]:
        return sorted(p.name for p in self.downloads.iterdir()) if self.downloads.exists() else []

    def summaries(self) -> list[str]:
        return [n["summary"] for n in self.server.notifications()]

    def await_progress_past(self, name: str, megabytes: float) -> None:
        """Waits until the download's banner reports more than `megabytes` so far."""
        def past():
            for n in self.server.notifications(summary="Downloading " + isolated(name)):
                amount = n["body"].split(" ")
                if amount[1] == "MB" and float(amount[0]) > megabytes:
                    return True
            return False
        harness.wait_until(past, 60, message=f"no progress past {megabytes} MB: "
                           f"{[(n['summary'], n['body']) for n in self.server.notifications()]}")

    def test_a_response_cut_short_fails_and_leaves_no_file(self):
        self.start()
        self.save("Save contract")
        self.server.notification(summary="Download failed: " + isolated("contract.pdf"), timeout=60)
        self.assertEqual(self.left(), [])
        self.assertNotIn("Downloaded " + isolated("contract.pdf"), self.summaries())

    def assert_cut_short(self, link: str, name: str) -> None:
        self.start()
        self.save(link)
        self.server.notification(summary="Download failed: " + isolated(name), timeout=60)
        self.assertEqual(self.left(), [])
        self.assertFalse(any(s.startswith("Downloaded " + isolated(name))
                             for s in self.summaries()), self.summaries())

    def test_a_response_in_an_unknown_encoding_cut_short_fails(self):
        # The engine saves the body as it was sent: 512 KiB of an announced 2 MiB.
        self.assert_cut_short("Save packed", "packed.pdf")

    def test_half_a_gzip_stream_fails(self):
        # Decoded by the engine: half of a stream of data that does not compress.
        self.assert_cut_short("Save half", "half.pdf")

    def test_a_whole_gzip_stream_is_saved_decoded_with_its_progress_so_far(self):
        self.start()
        self.save("Save tickets")
        self.server.notification(summary=lambda s: s.startswith("Downloaded " +
                                                                isolated("tickets.csv")),
                                 timeout=60)
        self.assertEqual(self.left(), ["tickets.csv"])
        self.assertEqual((self.downloads / "tickets.csv").read_bytes(), TABLE)
        # Never told against the compressed length.
        progress = [n["body"] for n in self.server.notifications()
                    if n["summary"] == "Downloading " + isolated("tickets.csv")]
        self.assertTrue(progress)
        self.assertTrue(all(body.endswith(" so far") for body in progress), progress)

    def test_a_download_over_the_limit_fails_and_leaves_no_file(self):
        self.start(limit_mib=1)
        self.save("Save big")
        self.server.notification(summary="Download failed: " + isolated("big.bin"), timeout=60)
        self.assertEqual(self.left(), [])

    def test_quitting_during_an_endless_download_leaves_no_file(self):
        self.start()
        self.save("Save endless")
        self.await_progress_past("endless.bin", 8)
        # Under way: the claimed name and the engine's partial file are there.
        self.assertIn("endless.bin", self.left())
        # Quit as the user does: Ctrl+Q in the window.
        focus_window(window_geometry(harness.APP_TITLE)["id"])
        key("ctrl+q")
        self.assertEqual(self.program.wait_exit(30), 0)
        self.program.stop()
        self.assertEqual(self.left(), [])

    def test_what_a_killed_program_left_is_removed_at_the_next_start(self):
        # What a kill in the middle of two downloads leaves: each claimed name (empty) and
        # the engine's partial file beside it, both listed as under way. A file the user
        # has beside them, and a listed name that was saved whole, stay.
        self.downloads.mkdir(parents=True)
        for name in ("report.pdf", "endless.bin"):
            (self.downloads / name).write_bytes(b"")
            (self.downloads / (name + ".wkdownload")).write_bytes(bytes(4096))
        (self.downloads / "kept.pdf").write_bytes(b"%PDF-1.4 saved whole\n")
        (self.downloads / "someone-else.wkdownload").write_bytes(b"not ours")
        ledger = self.home / "data" / "keldan-ruvu" / "downloads-under-way"
        ledger.parent.mkdir(parents=True)
        ledger.write_text("".join(f"{self.downloads / n}\n"
                                  for n in ("report.pdf", "endless.bin", "kept.pdf")))
        self.start()
        # The window is up, so start-up (where leftovers are removed) is past.
        self.assertEqual(self.left(), ["kept.pdf", "someone-else.wkdownload"])
        self.assertFalse(ledger.exists())

    def test_a_saved_program_is_shown_in_its_folder_never_opened(self):
        record = self.home / "opened.txt"
        harness.install_recorder(
            self.home, record, exec_code="%f",
            mime_types=("inode/directory", "application/x-ms-dos-executable",
                        "application/x-msdownload", "application/octet-stream"))
        self.start()
        self.save("Save setup")
        posted = self.server.notification(
            summary="Downloaded " + isolated("setup.exe") + " · shown in its folder", timeout=60)
        self.assertEqual(posted["body"], "Click to show it in its folder.")
        self.assertEqual(self.left(), ["setup.exe"])
        # No file manager answers on this bus: the folder is opened instead.
        self.server.click(posted["id"])
        harness.wait_until(lambda: record.exists() and record.read_text().strip(), 15,
                           message="nothing was opened")
        self.assertEqual(record.read_text(), f"{self.downloads}\n")

    def test_a_saved_program_is_shown_selected_by_the_file_manager(self):
        from file_manager import FileManager

        record = self.home / "opened.txt"
        harness.install_recorder(
            self.home, record, exec_code="%f",
            mime_types=("inode/directory", "application/x-ms-dos-executable",
                        "application/x-msdownload", "application/octet-stream"))
        manager = FileManager().start()
        self.addCleanup(manager.close)
        self.start()
        self.save("Save setup")
        posted = self.server.notification(
            summary="Downloaded " + isolated("setup.exe") + " · shown in its folder", timeout=60)
        self.server.click(posted["id"])
        shown = manager.wait_for("ShowItems", timeout=15)
        self.assertEqual(shown["uris"], [(self.downloads / "setup.exe").as_uri()])
        # A barrier: the program has handled the file manager's answer.
        self.program.barrier()
        self.assertFalse(record.exists(), "neither the folder nor the file was opened as well")


if __name__ == "__main__":
    unittest.main()
