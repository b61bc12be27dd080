"""An uninstall killed in the middle: the silent uninstall of the fake product with a big tree of
files is killed (its whole process tree, as a crash or a switched-off machine would end it) at
several moments, then started again the same way. The second run finds the product and finishes:
nothing of the product is left, neither files nor its registry entries."""
import os
import signal
import sys
import time
import unittest

from harness import APP_PATHS, SIGNED_LAUNCHER, SOURCE_DIR, WinePrefix, main

sys.path.insert(0, str(SOURCE_DIR / "tests" / "fixture"))
from install_product import UNINSTALL_KEY, install_product  # noqa: E402

TREE_FOLDERS = 100
TREE_FILES = 200  # per folder: 20,000 files in the install-root list's folder "WebUI"

# Kill once the log holds this line this many times.
KILL_POINTS = [
    ("during the program calls", "start call program", 1),
    ("before the sweep", "remove autorun", 1),
    ("early in the sweep", "DeleteFile:", 200),
    ("late in the sweep", "DeleteFile:", 15000),
]


def prefix_processes(wp, word):
    """Unix pids of this prefix's processes whose command line holds `word`."""
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                environ = f.read().split(b"\0")
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                cmdline = f.read().replace(b"\0", b" ")
        except OSError:
            continue
        if b"WINEPREFIX=" + str(wp.path).encode() in environ and word.encode() in cmdline:
            pids.append(int(entry))
    return pids


class InterruptedUninstall(unittest.TestCase):
    def test_a_second_run_finishes_what_a_killed_run_began(self):
        for name, line, count in KILL_POINTS:
            with self.subTest(name), WinePrefix("interrupted") as wp:
                product = install_product(wp)
                tree = wp.unix(product.path("WebUI"))
                for d in range(TREE_FOLDERS):
                    folder = tree / f"d{d:03}"
                    folder.mkdir(parents=True)
                    for f in range(TREE_FILES):
                        (folder / f"f{f:03}.js").write_bytes(b"x")

                killed_log = self.run_and_kill(wp, product, line, count)
                self.assertIn(line, killed_log)
                wp.run_silent_uninstall(product.path(""), timeout=600)
                log = wp.log_text()
                told = f"the killed run:\n{killed_log[-3000:]}\nthe second run:\n{log[-3000:]}"
                self.assertIn("start delete all files in", log, told)
                self.assert_product_gone(wp, product, told)

    def run_and_kill(self, wp, product, line, count):
        if wp.log_path.exists():
            wp.log_path.unlink()
        launcher = wp.start(SIGNED_LAUNCHER, product.path("Uninstall.exe"), "/S")
        deadline = time.monotonic() + 600
        while wp.log_text().count(line) < count:
            if time.monotonic() > deadline:
                raise AssertionError(f"never saw {count} x {line!r}: {wp.log_text()}")
            time.sleep(0.05)
        # The whole tree: the second stage and the programs it started, which all run from the
        # install folder (the product's own running processes go too; the run kills them anyway).
        for pid in prefix_processes(wp, "Uninstall.exe") + prefix_processes(wp, "KestiWallpaper"):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        launcher.wait(timeout=60)
        wp.wait_until(lambda: not wp.running("Uninstall.exe"), timeout=60,
                      what="the killed uninstaller to be gone")
        log = wp.log_text()
        wp.log_path.unlink()
        return log

    def assert_product_gone(self, wp, product, log):
        remaining = sorted(p.name for p in wp.unix(product.install_dir).iterdir()
                           ) if wp.unix(product.install_dir).exists() else []
        # What the list does not name stays, and the locked file's folder waits for the restart
        # (test_engine_silent_uninstall follows that one).
        self.assertEqual([n for n in remaining if n not in ("VorIva", "user_notes.txt", "Config")],
                         [], log)
        self.assertFalse(wp.exists(product.path("WebUI")), log)
        self.assertFalse(wp.reg_key_exists(APP_PATHS), log)
        self.assertFalse(wp.reg_key_exists("HKLM\\" + UNINSTALL_KEY), log)


if __name__ == "__main__":
    main()
