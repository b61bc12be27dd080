"""Start-up guards of the real Uninstall.exe that keep the user's things safe: the second stage
deletes only its own temporary copy, waits for its first stage to let go of the single-instance
mutex, and a second uninstall started while one works changes nothing."""
import re
import shutil
import subprocess
import sys
import threading
import time
import unittest

from harness import (APP_PATHS, BUILD_DIR, DEFAULT_INSTALL_DIR, SOURCE_DIR, UNINSTALL_EXE, WINE,
                     WinePrefix, main)

sys.path.insert(0, str(SOURCE_DIR / "tests" / "double"))
import service_double  # noqa: E402  (the tests' own Blowfish, to make a silent-mode token)

HOLD_MUTEX = BUILD_DIR / "tests" / "e2e" / "hold_mutex.exe"
PLANTED_MODULE = BUILD_DIR / "tests" / "e2e" / "planted_module.dll"
SLOW_HELPER = BUILD_DIR / "fixture" / "fixture_program.exe"  # signed, sleeps on request
INSTALL = DEFAULT_INSTALL_DIR
NOT_A_COPY = "is not a temporary copy of the uninstaller"
# The main window's close path has run: the second stage went past its checks to the screens.
SCREENS = "CMainWnd::OnClose finish"


def listing(folder):
    """The entries of a folder, every level deep; only the first level of a drive root."""
    if folder.name == "drive_c":
        return sorted(p.name for p in folder.iterdir())
    return sorted(str(p.relative_to(folder)) for p in folder.rglob("*"))


class OwnFolder(unittest.TestCase):
    def test_a_folder_that_is_not_its_temporary_copy_is_left_alone(self):
        # The second stage started by hand from folders of the user's, from the root of the
        # drive, or from a copy-like folder that holds something the uninstaller did not put
        # there. "stage" makes a folder as the first stage does (the second stage then runs to
        # its end); otherwise the folder is an ordinary one.
        cases = [
            # name, folder, stage, options
            ("downloads keep", r"C:\users\{user}\Downloads\tools", False, ["/K"]),
            ("downloads", r"C:\users\{user}\Downloads\tools", True, []),
            ("temp copy with a stranger", None, True, []),
            ("drive root keep", "C:\\", False, ["/K"]),
        ]
        for name, folder, stage, options in cases:
            with self.subTest(name), WinePrefix("ownfolder") as wp:
                wp.install_basic_product()
                if folder is None:
                    folder = wp.make_stage_copy()
                else:
                    folder = folder.format(user=wp.user)
                    if stage:
                        wp.wine(BUILD_DIR / "tests" / "e2e" / "admin_folder.exe", folder, check=True)
                    unix = wp.unix(folder)
                    unix.mkdir(parents=True, exist_ok=True)
                    shutil.copy2(UNINSTALL_EXE, unix / "Uninstall.exe")
                    shutil.copy2(BUILD_DIR / "dist" / "7z.dll", unix / "7z.dll")
                    shutil.copy2(BUILD_DIR / "dist" / "ZemNetUL.dll", unix / "ZemNetUL.dll")
                unix = wp.unix(folder)
                (unix / "holiday.jpg").write_bytes(b"the user's photo")
                (unix / "notes").mkdir(exist_ok=True)
                (unix / "notes" / "todo.txt").write_text("the user's notes")
                before = listing(unix)
                if options:
                    wp.run_uninstaller(folder.rstrip("\\") + r"\Uninstall.exe",
                                       "/READYUNINSTALL", *options)
                else:
                    with wp.closing_main_window():
                        wp.run_uninstaller(folder.rstrip("\\") + r"\Uninstall.exe",
                                           "/READYUNINSTALL")
                log = wp.log_text()
                self.assertIn(NOT_A_COPY, log)
                after = listing(unix)
                self.assertEqual(before, after, log)
                self.assertEqual((unix / "notes" / "todo.txt").read_text(), "the user's notes")
                if stage:
                    self.assertIn(SCREENS, log)  # it ran to its end, past the folder check

    def test_its_own_temporary_copy_still_goes(self):
        for options in ([], ["/K"]):
            with self.subTest(options=options), WinePrefix("owncopy") as wp:
                wp.install_basic_product()
                folder = wp.make_stage_copy()
                if options:
                    wp.run_uninstaller(folder + r"\Uninstall.exe", "/READYUNINSTALL", *options)
                else:
                    with wp.closing_main_window():
                        wp.run_uninstaller(folder + r"\Uninstall.exe", "/READYUNINSTALL")
                log = wp.log_text()
                self.assertNotIn(NOT_A_COPY, log)
                if not options:
                    self.assertIn(SCREENS, log)
                left = wp.unix(folder)
                if left.exists():
                    # What was still running or loaded may wait for the next start, like any
                    # locked file.
                    _, pending = wp.reg("query",
                                        r"HKLM\System\CurrentControlSet\Control\Session Manager",
                                        "/v", "PendingFileRenameOperations", view=64)
                    self.assertIn(folder.lower(), pending.lower(), log)


class PlantedModules(unittest.TestCase):
    def test_a_module_planted_beside_the_copy_in_an_ordinary_folder_is_not_loaded(self):
        # Someone who can write in a folder (here one of the user's) puts the uninstaller there
        # with a module of their own under the names of the two it loads, and starts it as a
        # second stage, which runs with administrator rights.
        with WinePrefix("planted") as wp:
            wp.install_basic_product()
            folder = rf"C:\users\{wp.user}\Downloads\tools"
            unix = wp.unix(folder)
            unix.mkdir(parents=True)
            shutil.copy2(UNINSTALL_EXE, unix / "Uninstall.exe")
            for name in ("7z.dll", "ZemNetUL.dll"):
                shutil.copy2(PLANTED_MODULE, unix / name)
            wp.run_uninstaller(folder + r"\Uninstall.exe", "/READYUNINSTALL")
            log = wp.log_text()
            self.assertIn(f"second stage: folder [{folder}] is not protected", log)
            if "keeps no access rights" in log:
                self.skipTest("this file system keeps no access rights (upstream Wine keeps no "
                              "security descriptors): nothing can be protected, the program goes on")
            self.assertIn(f"no module is loaded from [{folder}], exit", log)
            self.assertFalse(wp.exists(r"C:\planted_module_loaded.txt"), log)
            self.assertNotIn("pre init check failed", log)


class MutexHandOver(unittest.TestCase):
    def test_the_copy_waits_for_its_first_stage_to_let_go(self):
        # A slow first stage: it holds the mutex, starts the copy and lets go of the mutex only
        # four seconds later, when it ends.
        with WinePrefix("handover") as wp:
            wp.install_basic_product()
            folder = wp.make_stage_copy()
            started = time.monotonic()
            with wp.closing_main_window():
                rc, _ = wp.wine(HOLD_MUTEX, "KestiWallPaperInstaller", "4",
                                folder + r"\Uninstall.exe", "/READYUNINSTALL", check=True)
                wp.wait_until(lambda: not wp.running("Uninstall.exe"), timeout=120,
                              what="the second stage to end")
            log = wp.log_text()
            self.assertNotIn("CheckSingleInstance failed, exit", log)
            self.assertIn(SCREENS, log)
            self.assertGreaterEqual(time.monotonic() - started, 4)


class SecondUninstall(unittest.TestCase):
    def test_a_second_silent_second_stage_changes_nothing_while_one_works(self):
        # The working uninstall is played by a process that holds the mutex and is not the
        # second stage's parent; the second stage has everything else it needs to run: the
        # channel, a valid token of this machine, a protected copy.
        with WinePrefix("second") as wp:
            install = wp.install_basic_product(channel="rovozazo")
            # Checking any token makes the program compute and store this machine's mid.
            wp.run_uninstaller(rf"{INSTALL}\Uninstall.exe", "/S", "/READYUNINSTALL", "/CHK=x")
            mid = wp.reg_query(r"HKLM\Software\ZemSafe\Liveup", "mid")[:32]
            token = service_double.encode_text("mwvqzem", mid.encode("utf-8"))
            wp.log_path.unlink()
            folder = wp.make_stage_copy()
            holder = wp.start(HOLD_MUTEX, "KestiWallPaperInstaller", "60")
            try:
                wp.wait_until(lambda: wp.running("hold_mutex.exe"), timeout=30, what="the holder")
                time.sleep(1)
                before = listing(install)
                wp.run_uninstaller(folder + r"\Uninstall.exe", "/S", "/READYUNINSTALL",
                                   f"/CHK={token}")
                log = wp.log_text()
                self.assertIn("CheckSingleInstance failed, exit", log)
                self.assertNotIn("illegal call", log)  # the refusal is the mutex's, not the token's
                self.assertEqual(listing(install), before)
                self.assertEqual(wp.reg_query(APP_PATHS, "path"), INSTALL)
                self.assertTrue(wp.unix(folder).exists())  # not even its own copy went
            finally:
                holder.kill()
                holder.wait()


class SecondUninstallWhileOneWorks(unittest.TestCase):
    """A real silent uninstall, and at two moments of it a second silent second stage with the
    same valid token: while the product's own helper runs (before the registry step) and while
    the install folder is swept."""

    MOMENTS = [
        # the moment, the log line that opens it, the one that closes it
        ("before the registry step", r"call exe begin, path=[", "remove registry"),
        ("during the sweep", f"start delete all files in {INSTALL}",
         f"end delete all files in {INSTALL}"),
    ]

    def test_the_second_one_stops_at_each_moment_and_changes_nothing(self):
        with WinePrefix("whileoneworks") as wp:
            install = wp.install_basic_product(channel="rovozazo")
            # A helper of the product that the uninstall waits for, and enough files that the
            # sweep takes a while.
            (install / "update").mkdir(exist_ok=True)
            shutil.copy2(SLOW_HELPER, install / "update" / "slow.exe")
            wp.reg_add(APP_PATHS + r"\run_list", r"update\slow.exe", "--fixture-sleep=20")
            bulk = install / "DynWp" / "bulk"
            bulk.mkdir(parents=True)
            for i in range(8000):
                (bulk / f"wp{i:05d}.jpg").write_bytes(b"x")
            copies = [wp.make_stage_copy() for _ in self.MOMENTS]

            first = threading.Thread(target=wp.run_silent_uninstall, kwargs={"timeout": 600})
            first.start()
            try:
                token = None
                for (moment, opens, _), copy in zip(self.MOMENTS, copies):
                    wp.wait_until(lambda: opens in wp.log_text(), timeout=300, interval=0.2,
                                  what=moment)
                    if token is None:
                        token = re.search(r"/CHK=(\S+)", wp.log_text()).group(1)
                    second = subprocess.run([WINE, copy + r"\Uninstall.exe", "/S",
                                             "/READYUNINSTALL", f"/CHK={token}"],
                                            env=wp.env, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL, timeout=120)
                    self.assertEqual(second.returncode, 0)
            finally:
                first.join()

            log = wp.log_text()
            # Before the registry step the mutex stops it; once the registry step has removed
            # the product's channel, the caller check already does.
            refusal = re.compile(r"CheckSingleInstance failed, exit|illegal call")
            self.assertEqual(len(refusal.findall(log)), 2, log)
            for moment, opens, closes in self.MOMENTS:
                with self.subTest(moment):
                    start = log.index(opens)
                    refused = refusal.search(log, start)
                    self.assertIsNotNone(refused, log)
                    self.assertLess(refused.start(), log.index(closes, start), log)
            # Only one uninstall did anything: one run of the steps, one end; the refused ones
            # did not even remove their own copies.
            self.assertEqual(log.count("start call program"), 1, log)
            self.assertEqual(log.count("start create runonce bat"), 1, log)
            for copy in copies:
                self.assertTrue((wp.unix(copy) / "Uninstall.exe").exists(), copy)


if __name__ == "__main__":
    main()
