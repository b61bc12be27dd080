"""How fast the uninstaller removes a large install: a benchmark, not a test.

    python3 tests/bench/bench_sweep.py [--sizes 2000,20000,100000] [--runs N] [--methods ...]

(scripts/bench.sh builds what it needs, starts the display and the prefix, then runs this.)

In one warm Wine prefix, for each size it lays out the product as an install leaves it (the fake
product of tests/fixture with its registry, services and task, plus a bulk of small files in
nested folders inside the listed folders, a few more listed top-level files, and a few signed
files the install-root list does not name) and times, on a fresh tree each run:
  whole  our silent uninstall, from the start of the maker's signed helper that starts the first
         stage to the end of the last Uninstall.exe process (timed inside Wine);
  sweep  the sweep alone, within the same run: from the log's "start delete all files in" line
         to its "end delete all files in" line, as seen by a reader of the growing log;
  floor  a bare walk of ours over the same tree: FindFirstFileExW, DeleteFileW, RemoveDirectoryW
         and nothing else (tests/tools/sweep_bench.cpp);
  nsis   Debian's NSIS uninstaller (makensis) whose uninstall section is `RMDir /r $INSTDIR`,
         started silently from the install folder: it copies itself to the temporary folder and
         runs from there, as ours does.
It prints min/median/max seconds per method and size and each method's ratio to the floor
(medians), and writes the table to <build>/bench/sweep-<arch>.txt.
"""
import argparse
import os
import platform
import shutil
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path, PureWindowsPath

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "e2e"))
sys.path.insert(0, str(HERE.parent / "fixture"))

import harness  # noqa: E402
from harness import BUILD_DIR, DEFAULT_INSTALL_DIR, SIGNED_LAUNCHER, WinePrefix  # noqa: E402
import install_product as fake  # noqa: E402

BENCH_EXE = BUILD_DIR / "tests" / "bench" / "sweep-bench.exe"
NSIS_DIR = BUILD_DIR / "bench" / "nsis"
NSIS_UNINSTALLER = "nsis-uninstall.exe"
NSIS_IMAGES = "Au_.exe,Un_A.exe,Un.exe"

# The folders of the install-root list that receive the bulk (nested trees inside each).
LISTED_FOLDERS = ["Config", "DynWp", "game", "ipc", "lpi", "plugin", "softmgr", "Utils",
                  "wallpaperhelper", "update", "select", "net", "WebUI", "log"]
# Listed top-level files the fake product does not have yet (data files).
LISTED_FILES = ["KestiCore.dll", "KestiRender.dll", "ZemUtil.dll", "skin.dat", "version.dat",
                "channel.ini", "license.txt", "updatecfg.ini"]
# Signed top-level files that the list does not name: removed only after the signature check.
UNLISTED_SIGNED = ["kextra1.exe", "kextra2.dll", "kextra3.exe"]
FILES_PER_FOLDER = 40
FOLDERS_PER_GROUP = 8


def bulk_paths(count):
    """Relative paths of `count` small files: leaf folders of 40 files, 8 leaves a group, the
    groups spread over the listed folders (about one folder per 37 files, as a real install)."""
    paths = []
    leaf = 0
    while len(paths) < count:
        top = LISTED_FOLDERS[leaf % len(LISTED_FOLDERS)]
        group, index = divmod(leaf // len(LISTED_FOLDERS), FOLDERS_PER_GROUP)
        folder = f"{top}\\pack{group:03d}\\part{index:02d}"
        for i in range(min(FILES_PER_FOLDER, count - len(paths))):
            paths.append(f"{folder}\\res_{leaf:05d}_{i:02d}.dat")
        leaf += 1
    return paths


def lay_out_files(prefix, count, install_dir=DEFAULT_INSTALL_DIR):
    """The product's files (without registry, services, task): the fake product's folder, the
    extra listed and unlisted top-level files and the bulk."""
    root = prefix.unix(install_dir)
    (root).mkdir(parents=True, exist_ok=True)
    for relative, binary in fake.INSTALL_FILES.items():
        fake._copy(prefix, install_dir + "\\" + relative, binary)
    for name in LISTED_FILES:
        (root / name).write_bytes(b"listed data file\r\n")
    for name in UNLISTED_SIGNED:
        shutil.copy2(fake.FIXTURE_DIR / fake.SIGNED_EXE, root / name)
    made = set()
    payload = b"x" * 200
    for relative in bulk_paths(count):
        target = root.joinpath(*PureWindowsPath(relative).parts)
        if target.parent not in made:
            target.parent.mkdir(parents=True, exist_ok=True)
            made.add(target.parent)
        target.write_bytes(payload)
    return root


def count_tree(root):
    files = folders = 0
    for _, dirs, names in os.walk(root):
        files += len(names)
        folders += len(dirs)
    return files, folders


def win_path(unix_path):
    return "Z:" + str(unix_path).replace("/", "\\")


class LogWatcher:
    """Reads the growing log every few milliseconds and notes when the sweep's first and last
    lines appear (the log's own time stamps have whole seconds only)."""

    START = b"start delete all files in"
    END = b"end delete all files in"

    def __init__(self, path):
        self.path = path
        self.start = self.end = None
        self.born = time.monotonic()
        self.timeline = []  # (seconds since the watcher started, line) for every line
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        offset = 0
        tail = b""
        self._partial = b""
        while not self._stop.is_set():
            try:
                with open(self.path, "rb") as handle:
                    handle.seek(offset)
                    chunk = handle.read()
            except FileNotFoundError:
                chunk = b""
            now = time.monotonic()
            if chunk:
                offset += len(chunk)
                text = tail + chunk
                if self.start is None and self.START in text:
                    self.start = now
                if self.start is not None and self.END in text:
                    self.end = now
                tail = text[-64:]
                lines = (self._partial + chunk).split(b"\n")
                self._partial = lines.pop()
                self.timeline += [(now - self.born, line) for line in lines]
            time.sleep(0.005)

    def stop(self):
        self._stop.set()
        self._thread.join()

    def seconds(self):
        return self.end - self.start if self.start is not None and self.end is not None else None


class Bench:
    def __init__(self, args):
        self.args = args
        self.prefix = WinePrefix("bench")
        # One warm prefix for every run: its wineserver stays up until the end.
        subprocess.run(["wineserver", "-p"], env=self.prefix.env, check=False)
        self.exe = Path(args.uninstaller) if args.uninstaller else harness.UNINSTALL_EXE

    def close(self):
        self.prefix.close()

    def clean(self):
        """Whatever a previous run left: the install folder, its sibling, the temporary copies,
        the log, services and the task."""
        p = self.prefix
        for folder in (DEFAULT_INSTALL_DIR, DEFAULT_INSTALL_DIR + "Old", r"C:\kesti_fixture"):
            shutil.rmtree(p.unix(folder), ignore_errors=True)
        temp = p.unix(p.temp_dir)
        for entry in list(temp.glob("{*}.tmp")) + list(temp.glob("~nsu*.tmp")) + list(temp.glob("vrn*")):
            shutil.rmtree(entry, ignore_errors=True) if entry.is_dir() else entry.unlink()
        try:
            p.log_path.unlink()
        except FileNotFoundError:
            pass

    def install_whole(self, count):
        p = self.prefix
        for service in ("KsSvc", "DavarezodazoRA"):
            p.wine("sc", "delete", service)
        p.wine("schtasks", "/delete", "/tn", "kestiwp-srv", "/f")
        fake.install_product(p, start_processes=False)
        shutil.copy2(self.exe, p.unix(DEFAULT_INSTALL_DIR + r"\Uninstall.exe"))
        return lay_out_files(p, count)

    def timed(self, *args):
        # The tree was just written: its pages go to disk now, not while the run is timed.
        os.sync()
        rc, text = self.prefix.wine(BENCH_EXE, *args, timeout=3600)
        lines = [line for line in text.splitlines() if line and line[0].isdigit()]
        if rc != 0 or not lines:
            raise RuntimeError(f"sweep-bench {args[0]} failed ({rc}): {text}")
        fields = lines[-1].split()
        if args[0] == "run" and fields[1] != "0":
            raise RuntimeError(f"{args[2]} exited {fields[1]}: {text}")
        return float(fields[0])

    def run_whole(self, count):
        self.clean()
        root = self.install_whole(count)
        files, folders = count_tree(root)
        watcher = LogWatcher(self.prefix.log_path)
        seconds = self.timed("run", "Uninstall.exe", win_path(SIGNED_LAUNCHER),
                             DEFAULT_INSTALL_DIR + r"\Uninstall.exe", "/S")
        time.sleep(0.05)
        watcher.stop()
        sweep = watcher.seconds()
        if self.args.timeline:
            # Where a run spends its time: each log line with the moment it appeared; of the
            # sweep's file lines one in a thousand, to show its pace.
            with open(self.args.timeline, "a", encoding="utf-8") as out:
                out.write(f"== {count} files, whole run {seconds:.2f}s\n")
                files = 0
                for at, line in watcher.timeline:
                    if b"DeleteFile:" in line or b"Delete File:" in line:
                        files += 1
                        if files % 1000:
                            continue
                    elif b"Progress:" in line:
                        continue
                    out.write(f"{at:8.3f} {line.decode('gbk', errors='replace').rstrip()}\n")
        left = count_tree(root)[0] if root.exists() else 0
        return seconds, sweep, (files, folders, left)

    def run_floor(self, count, extras=""):
        self.clean()
        root = lay_out_files(self.prefix, count)
        seconds = self.timed("floor", DEFAULT_INSTALL_DIR, *([extras] if extras else []))
        if root.exists():
            raise RuntimeError(f"the floor walk left {root}")
        return seconds

    def run_nsis(self, count):
        self.clean()
        root = lay_out_files(self.prefix, count)
        shutil.copy2(NSIS_DIR / NSIS_UNINSTALLER, root / NSIS_UNINSTALLER)
        seconds = self.timed("run", NSIS_IMAGES, DEFAULT_INSTALL_DIR + "\\" + NSIS_UNINSTALLER, "/S")
        if root.exists() and any(root.iterdir()):
            raise RuntimeError(f"the NSIS uninstaller left files in {root}")
        return seconds


def make_nsis_uninstaller(prefix):
    """Compiles a writer with Debian's makensis and runs it once: it writes the uninstaller."""
    target = NSIS_DIR / NSIS_UNINSTALLER
    if target.exists():
        return
    NSIS_DIR.mkdir(parents=True, exist_ok=True)
    script = NSIS_DIR / "rmdir.nsi"
    out_dir = r"C:\nsis-bench"
    script.write_text(
        'Name "rmdir bench"\nOutFile "writer.exe"\nRequestExecutionLevel admin\n'
        'SilentInstall silent\nSilentUnInstall silent\n'
        f'InstallDir "{out_dir}"\n'
        'Section\n  SetOutPath $INSTDIR\n'
        f'  WriteUninstaller "$INSTDIR\\{NSIS_UNINSTALLER}"\nSectionEnd\n'
        'Section "Uninstall"\n  RMDir /r "$INSTDIR"\nSectionEnd\n')
    subprocess.run(["makensis", "-V1", script.name], cwd=NSIS_DIR, check=True)
    prefix.wine(NSIS_DIR / "writer.exe", check=True)
    shutil.copy2(prefix.unix(out_dir + "\\" + NSIS_UNINSTALLER), target)
    shutil.rmtree(prefix.unix(out_dir), ignore_errors=True)


def summary(values):
    return (min(values), statistics.median(values), max(values)) if values else None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--sizes", default="2000,20000,100000")
    parser.add_argument("--runs", type=int, default=0, help="runs per method (default 5, 3 at 100,000)")
    parser.add_argument("--methods", default="whole,floor,nsis")
    parser.add_argument("--uninstaller", help="another Uninstall.exe to time (default: the build's)")
    parser.add_argument("--label", default="", help="a name for this variant in the table")
    parser.add_argument("--floor-extras", default="",
                        help="comma-separated variants of the floor walk that add parts of a sweep "
                             "(a: attributes first, g: gone check after, l: a log line, c: a counting walk first, e: a hidden-link examination first)")
    parser.add_argument("--timeline", help="append each whole run's log lines with their times to this file")
    parser.add_argument("--out", help="the table file (default <build>/bench/sweep-<arch>.txt)")
    args = parser.parse_args()
    sizes = [int(s) for s in args.sizes.split(",") if s]
    methods = args.methods.split(",")
    arch = os.environ.get("UNINSTALLER_ARCH", "i686")
    out = Path(args.out) if args.out else BUILD_DIR / "bench" / f"sweep-{arch}{'-' + args.label if args.label else ''}.txt"
    out.parent.mkdir(parents=True, exist_ok=True)

    bench = Bench(args)
    results = {}  # (size, method) -> [seconds]
    rounds = {}  # size -> [{method: seconds}], one per round of runs
    notes = []
    try:
        if "nsis" in methods:
            make_nsis_uninstaller(bench.prefix)
        for size in sizes:
            runs = args.runs or (3 if size >= 100000 else 5)
            for run in range(runs):
                first = {key: len(values) for key, values in results.items()}
                # Interleaved, so that a slow spell of the machine touches every method alike.
                if "whole" in methods:
                    whole, sweep, (files, folders, left) = bench.run_whole(size)
                    results.setdefault((size, "whole"), []).append(whole)
                    if sweep is not None:
                        results.setdefault((size, "sweep"), []).append(sweep)
                    if run == 0:
                        notes.append(f"{size}: {files} files in {folders} folders below the install "
                                     f"folder; {left} left after our run")
                    print(f"  {size} run {run + 1}: whole {whole:.2f}s sweep "
                          f"{sweep if sweep is None else round(sweep, 2)}s", flush=True)
                if "floor" in methods:
                    seconds = bench.run_floor(size)
                    results.setdefault((size, "floor"), []).append(seconds)
                    print(f"  {size} run {run + 1}: floor {seconds:.2f}s", flush=True)
                for extras in args.floor_extras.split(",") if args.floor_extras else []:
                    seconds = bench.run_floor(size, extras)
                    results.setdefault((size, "floor+" + extras), []).append(seconds)
                    print(f"  {size} run {run + 1}: floor+{extras} {seconds:.2f}s", flush=True)
                if "nsis" in methods:
                    seconds = bench.run_nsis(size)
                    results.setdefault((size, "nsis"), []).append(seconds)
                    print(f"  {size} run {run + 1}: nsis {seconds:.2f}s", flush=True)
                rounds.setdefault(size, []).append(
                    {m: v[-1] for (n, m), v in results.items() if n == size and len(v) > first.get((n, m), 0)})
    finally:
        bench.close()

    lines = [f"Sweep benchmark, {arch} build ({bench.exe}), Wine, {os.cpu_count()} cores, "
             f"{platform.node()}, {time.strftime('%Y-%m-%d %H:%M:%S')}",
             *notes, "",
             "x floor: median over median; paired: the median of each round's ratio to the floor walk",
             "of the same round (robust against a slow spell of the machine); min: min over min.", "",
             f"{'files':>7} {'method':<9} {'runs':>4} {'min s':>8} {'median s':>9} {'max s':>8} {'x floor':>8}"
             f" {'paired':>7} {'min':>6}"]
    for size in sizes:
        floor = summary(results.get((size, "floor"), []))
        extra_methods = sorted(m for (n, m) in results if n == size and m.startswith("floor+"))
        for method in ["whole", "sweep", "floor", *extra_methods, "nsis"]:
            values = results.get((size, method))
            if not values:
                continue
            low, mid, high = summary(values)
            ratio = f"{mid / floor[1]:8.2f}" if floor else f"{'-':>8}"
            pairs = [r[method] / r["floor"] for r in rounds.get(size, []) if method in r and r.get("floor")]
            paired = f"{statistics.median(pairs):7.2f}" if pairs else f"{'-':>7}"
            by_min = f"{low / floor[0]:6.2f}" if floor else f"{'-':>6}"
            lines.append(f"{size:>7} {method:<9} {len(values):>4} {low:8.2f} {mid:9.2f} {high:8.2f} {ratio}"
                         f" {paired} {by_min}")
    table = "\n".join(lines) + "\n"
    print(table)
    out.write_text(table)
    print(f"written to {out}")


if __name__ == "__main__":
    main()
