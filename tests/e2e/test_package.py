"""The Debian package, end to end: packed by CPack from this build folder, checked by
lintian, installed (with apt-get when this machine lets a test install and remove a
package cleanly, else unpacked into a scratch root with dpkg -x), its desktop entry and
metainfo validated where they were installed, the installed program started against the
demo desk until its window shows its first answered check, then started by a session bus
of the test's own through the installed D-Bus service file, and the package removed."""

import contextlib
import fcntl
import os
import shutil
import struct
import subprocess
import tempfile
import unittest
from pathlib import Path

import harness

PACKAGE = "keldan-ruvu"
CONNECTED = "Connected · chats and tickets"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)
# One package test at a time on this machine: an install by one run must not be removed
# under another.
LOCK_PATH = Path(tempfile.gettempdir()) / "keldan-ruvu-package-test.lock"


def run(*command, **options) -> subprocess.CompletedProcess:
    return subprocess.run(command, capture_output=True, text=True, **options)


def installed_version() -> str | None:
    status = run("dpkg-query", "-W", "-f=${Status} ${Version}", PACKAGE)
    if status.returncode == 0 and status.stdout.startswith("install ok installed"):
        return status.stdout.split()[-1]
    return None


def png_size(path: Path) -> tuple[int, int]:
    """Width and height from a PNG's header chunk."""
    header = path.read_bytes()[:24]
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG")
    return struct.unpack(">II", header[16:24])


def why_no_real_install() -> str | None:
    """Why the package cannot be installed for real and removed cleanly here (None when
    it can)."""
    if os.geteuid() != 0:
        return "not root, so apt-get cannot install packages"
    if shutil.which("apt-get") is None:
        return "no apt-get"
    if installed_version() is not None:
        return f"{PACKAGE} is installed already, and removing it afterwards would undo that"
    return None


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        binary = Path(os.environ.get("RUVU_BINARY") or harness.SOURCE_DIR / "build" / PACKAGE)
        cls.build_dir = binary.resolve().parent
        cls.out = Path(tempfile.mkdtemp(prefix="ruvu-package-"))
        cls.lock = open(LOCK_PATH, "w")  # noqa: SIM115 (held for the whole class)
        fcntl.flock(cls.lock, fcntl.LOCK_EX)
        packed = run("cpack", "-G", "DEB", "--config", str(cls.build_dir / "CPackConfig.cmake"),
                     "-B", str(cls.out))
        if packed.returncode != 0:
            raise AssertionError(f"cpack failed:\n{packed.stdout}\n{packed.stderr}")
        debs = sorted(cls.out.glob(f"{PACKAGE}_*.deb"))
        if len(debs) != 1:
            raise AssertionError(f"cpack made {debs!r}:\n{packed.stdout}")
        cls.deb = debs[0]

    @classmethod
    def tearDownClass(cls):
        fcntl.flock(cls.lock, fcntl.LOCK_UN)
        cls.lock.close()
        shutil.rmtree(cls.out, ignore_errors=True)

    def field(self, name: str) -> str:
        return run("dpkg-deb", "--field", str(self.deb), name).stdout.strip()

    def test_control_fields_and_computed_dependencies(self):
        self.assertEqual(self.field("Package"), PACKAGE)
        self.assertEqual(self.field("Version"), "0.1.5")
        self.assertIn("@", self.field("Maintainer"))
        self.assertTrue(self.field("Description").strip())
        depends = self.field("Depends")
        # Computed from the binary's shared libraries, plus the SVG loader named by hand.
        for library in ("libwebkit2gtk-4.1-0", "libgtk-3-0", "libdbusmenu-gtk3-4",
                        "libc6", "librsvg2-common"):
            self.assertIn(library, depends)
        contents = run("dpkg-deb", "--contents", str(self.deb)).stdout
        for path in ("./usr/bin/keldan-ruvu",
                     "./usr/share/applications/com.keldanruvu.Ruvu.desktop",
                     "./usr/share/metainfo/com.keldanruvu.Ruvu.metainfo.xml",
                     "./usr/share/icons/hicolor/scalable/apps/keldan-ruvu.svg",
                     "./usr/share/icons/hicolor/symbolic/apps/keldan-ruvu-symbolic.svg",
                     "./usr/share/icons/hicolor/512x512/apps/keldan-ruvu.png",
                     "./usr/share/man/man1/keldan-ruvu.1.gz",
                     "./usr/share/locale/de/LC_MESSAGES/keldan-ruvu.mo",
                     "./usr/share/locale/pt_BR/LC_MESSAGES/keldan-ruvu.mo",
                     "./usr/share/doc/keldan-ruvu/copyright",
                     "./usr/share/doc/keldan-ruvu/changelog.gz",
                     "./usr/share/dbus-1/services/com.keldanruvu.Ruvu.service"):
            self.assertIn(path, contents)

    def test_lintian_reports_no_error_and_no_warning(self):
        if shutil.which("lintian") is None:
            self.skipTest("lintian is not installed (scripts/install-deps installs it)")
        report = run("lintian", "--tag-display-limit", "0", str(self.deb))
        faults = [line for line in report.stdout.splitlines() if line.startswith(("E:", "W:"))]
        self.assertEqual(faults, [], report.stdout)
        self.assertNotIn("E:", report.stderr)

    def test_installed_package_validates_runs_and_is_removed(self):
        reason = why_no_real_install()
        with contextlib.ExitStack() as stack:
            if reason is None:
                root = Path("/")
                stack.callback(self.purge)
                self.install()
            else:
                print(f"\ntest_package: unpacked into a scratch root instead of installing: {reason}")
                root = Path(tempfile.mkdtemp(prefix="ruvu-root-"))
                stack.callback(shutil.rmtree, root, True)
                unpacked = run("dpkg", "-x", str(self.deb), str(root))
                self.assertEqual(unpacked.returncode, 0, unpacked.stderr)
            share = root / "usr" / "share"
            self.check_data(share)
            self.check_manual(root)
            self.run_installed(root / "usr" / "bin" / PACKAGE)
            self.start_through_the_bus(root, share / "dbus-1" / "services")
        if reason is None:
            self.assertIsNone(installed_version(), "the package is still installed")
            self.assertFalse(Path("/usr/bin/keldan-ruvu").exists())

    def install(self):
        installed = run("apt-get", "install", "-y", "-q", "--no-install-recommends",
                        "-o", "DPkg::Lock::Timeout=120", str(self.deb),
                        env={**os.environ, "DEBIAN_FRONTEND": "noninteractive"})
        self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
        self.assertEqual(installed_version(), "0.1.5")

    def purge(self):
        purged = run("dpkg", "--purge", PACKAGE)
        self.assertEqual(purged.returncode, 0, purged.stdout + purged.stderr)

    def check_data(self, share: Path):
        entry = share / "applications" / "com.keldanruvu.Ruvu.desktop"
        validated = run("desktop-file-validate", str(entry))
        self.assertEqual((validated.returncode, validated.stdout), (0, ""), validated.stderr)
        metainfo = share / "metainfo" / "com.keldanruvu.Ruvu.metainfo.xml"
        validated = run("appstreamcli", "validate", "--no-net", str(metainfo))
        self.assertEqual(validated.returncode, 0, validated.stdout + validated.stderr)
        for size in ICON_SIZES:
            png = share / "icons" / "hicolor" / f"{size}x{size}" / "apps" / "keldan-ruvu.png"
            self.assertEqual(png_size(png), (size, size), png)

    def check_manual(self, root: Path):
        """man finds the manual page: installed, in its own folders; unpacked, in the scratch
        root's."""
        where = ["-M", str(root / "usr" / "share" / "man")] if root != Path("/") else []
        found = run("man", *where, "-w", PACKAGE)
        self.assertEqual(found.returncode, 0, found.stderr)
        self.assertEqual(Path(found.stdout.strip()),
                         root / "usr" / "share" / "man" / "man1" / f"{PACKAGE}.1.gz")

    def run_installed(self, binary: Path):
        self.assertTrue(binary.is_file(), binary)
        with harness.DeskServer(auto_sign_in=True) as desk, \
                harness.RuvuProcess(service_url=desk.base_url, notifications_enabled=True,
                                    binary=str(binary)) as program:
            frame = harness.find_frame(process=program, timeout=30)
            harness.wait_until(lambda: CONNECTED in harness.label_texts(frame), 30,
                               message="the installed program never answered its first check")
            self.assertTrue(any(r["path"].startswith("/app") for r in desk.requests()))

    def start_through_the_bus(self, root: Path, services: Path):
        """The installed service file names the installed program, and a session bus that
        reads it starts that program for a call to the program's name."""
        service = services / "com.keldanruvu.Ruvu.service"
        lines = service.read_text().splitlines()
        self.assertIn("Name=com.keldanruvu.Ruvu", lines)
        self.assertIn("Exec=/usr/bin/keldan-ruvu --gapplication-service", lines)
        with tempfile.TemporaryDirectory(prefix="ruvu-bus-") as folder:
            folder = Path(folder)
            if root != Path("/"):
                # Unpacked, not installed: the same file, for the program where it lies.
                services = folder / "services"
                services.mkdir()
                (services / service.name).write_text(service.read_text().replace(
                    "/usr/bin/keldan-ruvu", str(root / "usr" / "bin" / PACKAGE)))
            config = folder / "bus.conf"
            socket = folder / "bus"
            config.write_text(harness.SEALED_BUS_CONFIG.read_text().replace(
                "<servicedir>services</servicedir>",
                f"<servicedir>{harness.SEALED_BUS_CONFIG.parent / 'services'}</servicedir>"
                f"<servicedir>{services}</servicedir>").replace(
                "<listen>unix:tmpdir=/tmp</listen>", f"<listen>unix:path={socket}</listen>"))
            home = folder / "home"
            # The bus hands its environment to the program it starts: this bus as its
            # session bus, and a home of its own.
            with harness.PrivateBus(config, extra_env={
                    "HOME": str(home), "XDG_CONFIG_HOME": str(home / "config"),
                    "XDG_DATA_HOME": str(home / "data"), "XDG_CACHE_HOME": str(home / "cache"),
                    "DBUS_SESSION_BUS_ADDRESS": f"unix:path={socket}"}) as bus:
                from gi.repository import Gio, GLib

                connection = Gio.DBusConnection.new_for_address_sync(
                    bus.address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
                    Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
                # Any call to the name starts the program; it answers once it runs.
                connection.call_sync(harness.APP_ID, harness.APP_PATH, "org.gtk.Actions",
                                     "DescribeAll", None, None, Gio.DBusCallFlags.NONE, 60000,
                                     None)
                pid = connection.call_sync(
                    "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "GetConnectionUnixProcessID", GLib.Variant("(s)", (harness.APP_ID,)), None,
                    Gio.DBusCallFlags.NONE, 10000, None).unpack()[0]
                executable = Path(f"/proc/{pid}/exe").resolve()
                try:
                    self.assertEqual(executable, (root / "usr" / "bin" / PACKAGE).resolve())
                finally:
                    os.kill(pid, 15)


if __name__ == "__main__":
    unittest.main()
