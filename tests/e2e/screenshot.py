"""Screenshots of Wine windows under the test display (Xvfb with xcompmgr).

    shot = take_screenshot("main", title="^Kesti")        # or x_class="uninstall.exe"
    # -> <build>/artifacts/screenshots/main.png, the window's rectangle as a user sees it

A window is found with `xdotool search` by its title (the Win32 window text, a regular expression)
or its X class (Wine names it after the program), waited for until it is mapped, and cut out of
`import -window root`: with the compositor running that is what the screen shows, partial alpha
blended. (`xwd` is no use: it reads raw pixels, black where a layered window is transparent.)

Also a command:  python3 screenshot.py <name> (--title REGEX | --class NAME) [--timeout S]
"""
import argparse
import os
import subprocess
import sys
import time
from pathlib import Path

BUILD_DIR = Path(os.environ.get("UNINSTALLER_BUILD_DIR", Path(__file__).resolve().parents[2] / "build"))
SCREENSHOT_DIR = BUILD_DIR / "artifacts" / "screenshots"


def _xdotool(*args):
    result = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=30)
    return result.stdout if result.returncode == 0 else ""


def find_window(title=None, x_class=None, timeout=30, interval=0.2):
    """The X id of the first mapped window whose title (a regular expression) or X class matches;
    raises TimeoutError when none is mapped within timeout seconds."""
    if (title is None) == (x_class is None):
        raise ValueError("give exactly one of title and x_class")
    query = ["--name", title] if title is not None else ["--class", x_class]
    deadline = time.monotonic() + timeout
    while True:
        # --onlyvisible: only windows that are mapped (viewable), so not before they are shown.
        ids = _xdotool("search", "--onlyvisible", *query).split()
        if ids:
            return ids[0]
        if time.monotonic() > deadline:
            raise TimeoutError(f"no mapped window with {query[0][2:]} {query[1]!r} after {timeout} s")
        time.sleep(interval)


def window_rect(window_id):
    """(x, y, width, height) of the window on the screen."""
    values = {}
    for line in _xdotool("getwindowgeometry", "--shell", window_id).splitlines():
        key, _, value = line.partition("=")
        values[key] = int(value) if value.lstrip("-").isdigit() else value
    try:
        return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]
    except KeyError:
        raise RuntimeError(f"window {window_id} has no geometry (gone?)") from None


def screen_size():
    values = dict(line.split("=", 1) for line in _xdotool("getdisplaygeometry", "--shell").splitlines() if "=" in line)
    return int(values["WIDTH"]), int(values["HEIGHT"])


def take_screenshot(name, title=None, x_class=None, timeout=30, settle=0.5, out_dir=None):
    """Finds the window, waits settle seconds for its first frames, and saves the part of the screen
    under it as <out_dir or the build's artifacts/screenshots>/<name>.png. Returns that path."""
    window_id = find_window(title=title, x_class=x_class, timeout=timeout)
    time.sleep(settle)
    return save_region(name, window_rect(window_id), out_dir)


def save_region(name, rect, out_dir=None):
    """Saves the screen's rectangle (x, y, width, height) as <out_dir or the build's
    artifacts/screenshots>/<name>.png and returns that path."""
    x, y, width, height = rect
    # Only what is on the screen: a window partly outside it is cut at the edge.
    screen_w, screen_h = screen_size()
    left, top = max(x, 0), max(y, 0)
    right, bottom = min(x + width, screen_w), min(y + height, screen_h)
    if right <= left or bottom <= top:
        raise RuntimeError(f"{(x, y, width, height)} is off the screen")
    out = Path(out_dir) if out_dir else SCREENSHOT_DIR
    out.mkdir(parents=True, exist_ok=True)
    path = out / f"{name}.png"
    subprocess.run(["import", "-window", "root", "-crop", f"{right - left}x{bottom - top}+{left}+{top}",
                    "+repage", str(path)], check=True, timeout=60)
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("name")
    which = parser.add_mutually_exclusive_group(required=True)
    which.add_argument("--title")
    which.add_argument("--class", dest="x_class")
    parser.add_argument("--timeout", type=float, default=30)
    parser.add_argument("--out-dir")
    args = parser.parse_args()
    print(take_screenshot(args.name, title=args.title, x_class=args.x_class, timeout=args.timeout,
                          out_dir=args.out_dir))


if __name__ == "__main__":
    sys.exit(main())
