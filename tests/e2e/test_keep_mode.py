"""Keep mode (/K) of the real Uninstall.exe: the product stays, and its shortcuts, its entry in the
list of installed programs and its autorun are put back, for each brand, without a window and
without the uninstall configuration."""
import re
import shutil
import unittest

from harness import (APP_PATHS, ARCH, BUILD_DIR, DEFAULT_INSTALL_DIR, UNINSTALL_EXE, WinePrefix,
                     main)

INSTALL = DEFAULT_INSTALL_DIR
LINKINFO = BUILD_DIR / "tests" / "e2e" / "linkinfo.exe"
UNINSTALL_KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\kestiwp"
RUN_KEY = r"Software\Microsoft\Windows\CurrentVersion\Run"
PUBLIC_DESKTOP = r"C:\users\Public\Desktop"
COMMON_PROGRAMS = r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs"
TASK_FILE = r"C:\windows\system32\tasks\kestiwp-srv"
PENDANT_COMMAND = f'"{INSTALL}\\kestipendant.exe" /autorun --from=task'
# kestiwp.exe is played by a copy of Uninstall.exe for its version information (never started).
VERSION = "1.0.0.1"
PUBLISHER = "Quorvane"

THIS_BRAND = {
    "desktop": "Kesti壁纸.lnk",
    "folder": "Kesti壁纸",
    "program": "Kesti壁纸.lnk",
    "uninstall": "卸载Kesti壁纸.lnk",
    "program_icon": 1,
    "name": "Kesti壁纸",
    "icon_file": INSTALL + r"\Utils\kestiwallpaper.ico",
}
LITE = dict(THIS_BRAND, desktop="Kesti壁纸Lite.lnk")
OLDER_BRAND = {
    "desktop": "Zem壁纸.lnk",
    "folder": r"Zem安全中心\Zem壁纸",
    "program": "Zem壁纸.lnk",
    "uninstall": "卸载Zem壁纸.lnk",
    "program_icon": 0,
    "name": "Zem壁纸",
    "icon_file": "",
}


def install(wp, product_name="kestiwallpaper", channel="rovozazo"):
    """The product as an earlier uninstall left it: files and App Paths in place, autorun off,
    no uninstall entry, stale links of both brands on the desktops."""
    folder = wp.install_basic_product(channel=channel)
    shutil.copy2(UNINSTALL_EXE, folder / "kestiwp.exe")
    (folder / "kestipendant.exe").write_bytes(b"MZ placeholder of the product's pendant\n")
    (folder / "config.set").write_bytes(b"[auto_run]\r\nopen=0\r\n[login]\r\nuser=kept\r\n")
    wp.reg_add(APP_PATHS, "ProductName", product_name)
    for stale in (rf"C:\users\{wp.user}\Desktop\Kesti壁纸.lnk", PUBLIC_DESKTOP + r"\Zem壁纸.lnk",
                  PUBLIC_DESKTOP + r"\Kesti壁纸Lite.lnk", user_programs(wp) + r"\Kesti壁纸\old.lnk"):
        target = wp.unix(stale)
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(b"stale link\r\n")
    return folder


def user_programs(wp):
    return rf"C:\users\{wp.user}\AppData\Roaming\Microsoft\Windows\Start Menu\Programs"


def links(wp):
    """{relative path: (target, arguments, working folder, icon file, icon index, show)} of the
    links on both desktops and in both start menus, keyed with the folder they are in."""
    folders = {"public": PUBLIC_DESKTOP, "user": rf"C:\users\{wp.user}\Desktop",
               "programs": COMMON_PROGRAMS,
               "user programs": user_programs(wp)}
    found = {}
    for label, folder in folders.items():
        _, text = wp.wine(LINKINFO, folder, check=True)
        for line in text.splitlines():
            fields = line.split("\t")
            if len(fields) == 7:
                found[(label, fields[0])] = (fields[1], fields[2], fields[3], fields[4].lower(),
                                             int(fields[5]), int(fields[6]))
            elif len(fields) == 2:
                found[(label, fields[0])] = fields[1]
    return found


def exported_values(wp, key):
    """{name: text} of a key's string values, as `regedit /E` exports them (in UTF-16, so that
    Chinese text and values of zero length come through as stored); None when the key is
    missing."""
    out = r"C:\keep_mode_export.reg"
    # The product's keys are in the 32-bit view. A 32-bit regedit is sent there by the system;
    # the 64-bit one (the x86_64 build's loader starts it) is given the view's own path.
    full = key.replace("HKLM\\", "HKEY_LOCAL_MACHINE\\", 1)
    if ARCH == "x86_64":
        full = full.replace("\\SOFTWARE\\", "\\SOFTWARE\\Wow6432Node\\", 1)
    rc, _ = wp.wine("regedit", "/E", out, full)
    target = wp.unix(out)
    if rc != 0 or not target.exists():
        return None
    # Long hex data continues on the next line after a backslash.
    text = re.sub(r"\\\r?\n\s*", "", target.read_bytes().decode("utf-16"))
    target.unlink()
    values = {}
    for line in text.splitlines()[3:]:
        if line.startswith("["):
            break  # a sub-key
        if not line.startswith('"') or '"=' not in line:
            continue
        name, data = line[1:].split('"=', 1)
        if data.startswith('"'):
            values[name] = data[1:-1].replace('\\"', '"').replace("\\\\", "\\")
        elif data.startswith("hex(1):"):  # REG_SZ without its terminator
            raw = bytes.fromhex(data[7:].replace(",", "").replace("\\", "").strip())
            values[name] = raw.decode("utf-16-le").rstrip("\0")
    return values


def entry(wp):
    return exported_values(wp, UNINSTALL_KEY)


def state(wp):
    """Everything keep mode writes, for comparing two runs."""
    return (links(wp), entry(wp), wp.unix(INSTALL + r"\config.set").read_bytes(),
            wp.reg_query("HKLM\\" + RUN_KEY, "kestiwp-srv"), wp.exists(TASK_FILE))


def run_keep(wp):
    with wp.watch_temp_copies() as watch:
        wp.run_uninstaller(rf"{INSTALL}\Uninstall.exe", "/K")
    return watch


class KeepMode(unittest.TestCase):
    def check_brand(self, wp, brand):
        found = links(wp)
        program = (INSTALL + r"\kestiwp.exe", "", INSTALL)
        uninstaller = (INSTALL + r"\Uninstall.exe", "", INSTALL)
        expected = {
            ("public", brand["desktop"]): (program, brand["program_icon"]),
            ("programs", brand["folder"] + "\\" + brand["program"]): (program, brand["program_icon"]),
            ("programs", brand["folder"] + "\\" + brand["uninstall"]): (uninstaller, 0),
        }
        self.assertEqual(set(found), set(expected), found)
        for key, ((target, arguments, folder), index) in expected.items():
            with self.subTest(link=key):
                got = found[key]
                self.assertEqual(got[:3], (target, arguments, folder))
                self.assertEqual(got[3], target.lower())
                self.assertEqual(got[4], index)
                self.assertEqual(got[5], 1)  # a link file keeps SW_SHOW as normal
        self.assertEqual(entry(wp), {
            "DisplayIcon": brand["icon_file"],
            "DisplayName": brand["name"],
            "DisplayVersion": VERSION,
            "InstallLocation": INSTALL,
            "Publisher": PUBLISHER,
            "UninstallString": INSTALL + r"\Uninstall.exe",
            "URLInfoAbout": "",
        })

    def check_autorun(self, wp, log):
        settings = wp.unix(INSTALL + r"\config.set").read_bytes()
        self.assertIn(b"open=1", settings)
        self.assertIn(b"user=kept", settings)  # the rest of the user's settings stays
        # Wine's Task Scheduler cannot make a logon trigger: the machine Run value stands in.
        self.assertIn(f"Add auto run register, {INSTALL}\\kestipendant.exe", log)
        self.assertEqual(wp.reg_query("HKLM\\" + RUN_KEY, "kestiwp-srv"), PENDANT_COMMAND)
        self.assertFalse(wp.exists(TASK_FILE))

    def check_quiet_run(self, wp, log, watch):
        # Keep mode neither loads the configuration nor shows a window.
        self.assertIn("keep mode: restore the desktop integration of " + INSTALL, log)
        self.assertEqual(watch.copies_of("bizhi.vrnprj"), {}, watch.seen)
        for line in ("message box:", "uninstall screens", "pre init check", "init config"):
            self.assertNotIn(line, log)
        # The run made one copy of its own, and it is gone (or, where still locked, scheduled).
        own = [name for name in watch.copies_of("Uninstall.exe") if not name.startswith("{00000000-")]
        self.assertEqual(len(own), 1, watch.seen)
        _, pending = wp.reg("query", r"HKLM\System\CurrentControlSet\Control\Session Manager",
                            "/v", "PendingFileRenameOperations", view=64)
        self.assertTrue(not (wp.unix(wp.temp_dir) / own[0]).exists()
                        or own[0].lower() in pending.lower(), watch.seen)

    def test_this_brand_is_restored_and_a_second_run_changes_nothing(self):
        with WinePrefix("keep") as wp:
            install(wp)
            # Another run's temporary copy is not this run's to delete.
            other = wp.unix(wp.temp_dir) / "{00000000-0000-4000-8000-000000000000}.tmp"
            other.mkdir(parents=True)
            (other / "Uninstall.exe").write_bytes(b"another run's copy\r\n")
            watch = run_keep(wp)
            log = wp.log_text()
            self.assertTrue((other / "Uninstall.exe").exists())
            self.check_quiet_run(wp, log, watch)
            self.check_brand(wp, THIS_BRAND)
            self.check_autorun(wp, log)
            # The stale links of both brands went from both desktops.
            self.assertFalse(wp.exists(rf"C:\users\{wp.user}\Desktop\Kesti壁纸.lnk"))
            self.assertFalse(wp.exists(PUBLIC_DESKTOP + r"\Zem壁纸.lnk"))
            self.assertTrue((wp.unix(INSTALL) / "kestiwp.exe").exists())

            before = state(wp)
            run_keep(wp)
            self.assertEqual(state(wp), before)

    def test_each_brand_gets_its_own_names(self):
        for label, product_name, channel, brand in (
                ("lite", "KestiWallpaper", "paperLite", LITE),
                ("older", "zembizhi", "rovozazo", OLDER_BRAND)):
            with self.subTest(label), WinePrefix("keep-" + label) as wp:
                install(wp, product_name=product_name, channel=channel)
                run_keep(wp)
                self.check_brand(wp, brand)
                self.check_autorun(wp, wp.log_text())

    def test_linked_start_menu_folders_are_never_walked_through(self):
        # Under Wine a Unix symbolic link is a folder with a reparse point, as a junction is.
        with WinePrefix("keep-links") as wp:
            install(wp, product_name="zembizhi")
            mine = wp.unix(rf"C:\users\{wp.user}\Documents\mine")
            for relative in ("Zem壁纸/letter.txt", "elsewhere/note.txt"):
                (mine / relative).parent.mkdir(parents=True, exist_ok=True)
                (mine / relative).write_bytes(b"the user's\r\n")
            programs = wp.unix(COMMON_PROGRAMS)
            programs.mkdir(parents=True, exist_ok=True)
            (programs / "Zem安全中心").symlink_to(mine, target_is_directory=True)
            (programs / "Kesti壁纸").symlink_to(mine / "elsewhere", target_is_directory=True)

            # The older brand's folder lies behind the linked maker's folder: it is neither
            # cleared nor written to, and without its links the entry is not written.
            run_keep(wp)
            self.assertEqual((mine / "Zem壁纸" / "letter.txt").read_bytes(), b"the user's\r\n")
            self.assertEqual(sorted(p.name for p in (mine / "Zem壁纸").iterdir()), ["letter.txt"])
            self.assertTrue((programs / "Zem安全中心").is_symlink())
            self.assertIsNone(entry(wp))

            # This brand's folder is itself a link: it is removed as a link where the system can
            # (then a real folder with the links takes its place); Wine cannot open a Unix link
            # as a link, so there it stays, and nothing is written through it.
            wp.reg_add(APP_PATHS, "ProductName", "kestiwallpaper")
            run_keep(wp)
            self.assertEqual(sorted(p.name for p in (mine / "elsewhere").iterdir()), ["note.txt"])
            if (programs / "Kesti壁纸").is_symlink():
                self.assertIn("is missing or a link", wp.log_text())
                self.assertIsNone(entry(wp))
            else:
                self.check_brand(wp, THIS_BRAND)

    def test_without_the_install_folder_nothing_is_written(self):
        # The first stage puts a missing App Paths "path" back from its own folder, so only a
        # second stage started without it meets the case; it stops before keep mode.
        with WinePrefix("keep-nopath") as wp:
            install(wp)
            wp.reg_delete(APP_PATHS, "path")
            wp.run_uninstaller(rf"{INSTALL}\Uninstall.exe", "/K", "/READYUNINSTALL")
            log = wp.log_text()
            self.assertIn("卸载程序已被破坏", log)
            self.assertNotIn("keep mode", log)
            self.assertEqual(set(links(wp)), {("user", "Kesti壁纸.lnk"), ("public", "Zem壁纸.lnk"),
                                              ("public", "Kesti壁纸Lite.lnk"),
                                              ("user programs", r"Kesti壁纸\old.lnk")})
            self.assertIsNone(entry(wp))
            self.assertIsNone(wp.reg_query("HKLM\\" + RUN_KEY, "kestiwp-srv"))
            self.assertIn(b"open=0", wp.unix(INSTALL + r"\config.set").read_bytes())


if __name__ == "__main__":
    main()
