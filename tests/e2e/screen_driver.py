"""Drives the uninstaller's screens the way a person does, in a harness.WinePrefix under the test
display (Xvfb with a compositor, DISPLAY set by scripts/test.sh).

    driver = ScreenDriver(wp, "uninstall_path")
    driver.start(product.path("Uninstall.exe"))
    main = driver.wait_for(driver.is_main_window, "the main window")
    driver.click(main, (320, 334, 96, 35))         # a control's client rectangle: its centre
    driver.screenshot("main", main)                  # artifacts/screenshots/uninstall_path_main.png

Windows are seen through tools/winlist.exe (the Win32 view: class, owner, process, rectangle, the
text of edit boxes); the mouse and the keyboard are xdotool's, so every click goes through the
system's hit testing and the window's own message handling as a user's would. The screens'
windows have no frame, so a window's top-left corner is its client origin. Waits poll a condition
with a time limit; nothing waits for a fixed long time.
"""
import os
import re
import subprocess
import time
from dataclasses import dataclass
from pathlib import PureWindowsPath

from harness import BUILD_DIR, MAIN_WINDOW_CLASS
from screenshot import save_region

WINLIST_EXE = BUILD_DIR / "tests" / "e2e" / "winlist.exe"
@dataclass(frozen=True)
class Window:
    hwnd: int
    parent: int
    owner: int
    pid: int
    visible: bool
    iconic: bool
    left: int
    top: int
    right: int
    bottom: int
    cls: str
    text: str
    image: str

    @property
    def size(self):
        return self.right - self.left, self.bottom - self.top

    @property
    def image_name(self):
        return PureWindowsPath(self.image).name.lower() if self.image else ""

    def point(self, rect):
        """The screen point at the centre of a client rectangle (x, y, width, height)."""
        x, y, width, height = rect
        return self.left + x + width // 2, self.top + y + height // 2


def _xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True, timeout=30,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


class ScreenDriver:
    def __init__(self, wp, test_name):
        if not os.environ.get("DISPLAY"):
            raise RuntimeError("no DISPLAY: run the screen tests through scripts/test.sh")
        self.wp = wp
        self.test_name = test_name
        self.process = None

    # ---- the program ----------------------------------------------------------------------
    def start(self, exe_win_path, *args):
        """Starts the uninstaller as a user does (no /S); its first stage relaunches itself and
        the screens belong to the second stage."""
        self.process = self.wp.start(exe_win_path, *args)

    def uninstaller_running(self):
        return bool(self.wp.running("Uninstall.exe"))

    def wait_ended(self, timeout=90):
        """Waits until no Uninstall.exe runs any more (both stages ended)."""
        if self.process:
            self.process.wait(timeout=timeout)
        self.wp.wait_until(lambda: not self.uninstaller_running(), timeout=timeout, interval=0.3,
                           what="the uninstaller to end")

    # ---- windows --------------------------------------------------------------------------
    def windows(self):
        """Every window of the desktop, top-level ones each followed by their child windows."""
        _, text = self.wp.wine(WINLIST_EXE, timeout=60)
        rows = []
        for line in text.splitlines():
            f = line.split("\t")
            if len(f) != 13 or not re.fullmatch(r"[0-9A-Fa-f]+", f[0]):
                continue
            rows.append(Window(int(f[0], 16), int(f[1], 16), int(f[2], 16), int(f[3]), f[4] == "1",
                               f[5] == "1", int(f[6]), int(f[7]), int(f[8]), int(f[9]), f[10],
                               f[11], f[12]))
        return rows

    def screens(self):
        """The visible top-level windows of the uninstaller."""
        return [w for w in self.windows()
                if not w.parent and w.visible and w.image_name == "uninstall.exe"]

    def children(self, window):
        return [w for w in self.windows() if w.parent == window.hwnd]

    def shown_edit(self, window):
        """A function that finds the window's visible edit box (a child window), or None."""
        return lambda: next((c for c in self.children(window)
                             if c.visible and c.cls.lower() == "edit"), None)

    def wait_for(self, predicate, what, timeout=30):
        """The first visible uninstaller window that satisfies predicate, once it has stayed in
        one place for two looks (a screen is shown first and centred or moved right after)."""
        found = []

        def look():
            seen = [w for w in self.screens() if predicate(w)]
            settled = bool(seen) and bool(found) and seen[0] == found[0]
            found[:] = seen
            return settled

        self.wp.wait_until(look, timeout=timeout, interval=0.3, what=what)
        return found[0]

    def wait_gone(self, window, what, timeout=30):
        """Waits until the window is hidden or destroyed."""
        self.wp.wait_until(lambda: all(w.hwnd != window.hwnd for w in self.screens()),
                           timeout=timeout, interval=0.3, what=what)

    @staticmethod
    def is_main_window(window):
        return window.cls == MAIN_WINDOW_CLASS

    @staticmethod
    def of_size(width, height):
        return lambda window: window.cls != MAIN_WINDOW_CLASS and window.size == (width, height)

    # ---- mouse and keyboard -----------------------------------------------------------------
    def click(self, window, rect):
        """Moves the mouse to the centre of a client rectangle of the window, lets the window see
        the move (hover state), and clicks."""
        x, y = window.point(rect)
        _xdotool("mousemove", "--sync", x, y)
        time.sleep(0.15)
        _xdotool("click", "1")
        time.sleep(0.15)

    def key(self, *keys):
        _xdotool("key", *keys)

    def type_into(self, edit_of, text, expect=None, attempts=3):
        """Types text into the focused edit box and waits until the edit (edit_of() returns its
        window, or None) holds expect (default: text). xdotool maps a spare key code for each
        non-ASCII character, and Wine now and then reads a character before the new mapping:
        then what was typed is erased and typed again."""
        expect = text if expect is None else expect
        holds = ""
        for _ in range(attempts):
            edit = edit_of()
            before = edit.text if edit else ""
            _xdotool("type", "--delay", "40", text)
            deadline = time.monotonic() + 3
            while True:
                edit = edit_of()
                holds = edit.text if edit else ""
                if holds == expect or time.monotonic() > deadline:
                    break
                time.sleep(0.2)
            if holds == expect:
                return edit
            _xdotool("key", "End")
            typed = max(len(holds) - len(before), 1)
            _xdotool("key", "--repeat", typed, "--delay", "10", "BackSpace")
        raise AssertionError(f"the edit box holds {holds!r} instead of {expect!r}")

    # ---- screenshots --------------------------------------------------------------------------
    def screenshot(self, step, window, settle=0.4):
        """Saves the screen under the window as artifacts/screenshots/<test>_<step>.png (what a
        user sees: the compositor has blended the layered window's partial alpha); returns its
        path."""
        time.sleep(settle)  # the last frame reaches the screen within a few milliseconds
        width, height = window.size
        return save_region(f"{self.test_name}_{step}", (window.left, window.top, width, height))


def colour_count(path):
    """The number of distinct colours of an image: a screen that failed to draw is flat."""
    out = subprocess.run(["identify", "-format", "%k", str(path)], capture_output=True, text=True,
                         check=True, timeout=60).stdout
    return int(out.strip() or 0)


def differing_pixels(first, second, rect):
    """How many pixels of a client rectangle (x, y, width, height) differ between two
    screenshots of the same window."""
    x, y, width, height = rect
    crop = f"[{width}x{height}+{x}+{y}]"
    # compare answers 1 when the images differ; the count goes to standard error.
    result = subprocess.run(["compare", "-metric", "AE", f"{first}{crop}", f"{second}{crop}",
                             "null:"], capture_output=True, text=True, timeout=60)
    if result.returncode not in (0, 1):
        raise RuntimeError(f"compare failed: {result.stderr}")
    return int(float(result.stderr.split()[0]))
