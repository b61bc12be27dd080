"""Screenshots of the screen gallery (tests/ui_screens/screen_gallery.cpp) under the test display.

Runs the gallery once per state in a copy of the test prefix and keeps what the screen shows of
the state's window as gallery_<state>.png under <build>/artifacts/screenshots/. The gallery titles
the window only once the state is drawn. Each screenshot must have the window's size and show a
picture, not a flat area (a window that drew nothing, or a display without blending).
"""
import os
import subprocess
import unittest

from harness import BUILD_DIR, WinePrefix
from screenshot import find_window, take_screenshot, window_rect

GALLERY = BUILD_DIR / "tests" / "ui_screens" / "screen_gallery.exe"

STATES = (
    # (state, window size)
    ("progress_running", (542, 302)),
    ("progress_finished_questionnaire", (542, 302)),
    ("progress_finished_farewell", (542, 302)),
    ("adv_tip", (542, 280)),
    ("lost_page_one", (542, 415)),
    ("lost_page_two", (542, 415)),
    ("dyn_phone_form", (542, 387)),
    ("dyn_phone_form_typed", (542, 387)),
    ("dyn_phone_form_countdown", (542, 387)),
    ("dyn_result", (542, 300)),
    ("question_contact_form_typed", (538, 468)),
    ("question_contact_form_error", (538, 468)),
    ("message_box_ok_cancel", (542, 255)),
)


def colour_count(png):
    out = subprocess.run(["identify", "-format", "%k", str(png)], capture_output=True, text=True,
                         check=True).stdout
    return int(out.strip())


class ScreenGallery(unittest.TestCase):
    def setUp(self):
        if not os.environ.get("DISPLAY"):
            self.skipTest("no display (run through scripts/test.sh, which starts Xvfb and xcompmgr)")
        if not GALLERY.exists():
            self.skipTest(f"{GALLERY} is not built")

    def test_each_state_is_captured(self):
        # The pointer stays off the windows, so no control is under it.
        subprocess.run(["xdotool", "mousemove", "1279", "799"], check=False)
        only = os.environ.get("GALLERY_STATES", "").split(",") if os.environ.get("GALLERY_STATES") else None
        for state, size in STATES:
            if only and state not in only:
                continue
            title = f"^Screen gallery: {state}$"
            with self.subTest(state=state), WinePrefix("screen_gallery") as prefix:
                program = prefix.start(GALLERY, state, "--seconds", "90")
                try:
                    shot = take_screenshot(f"gallery_{state}", title=title, timeout=60, settle=0.5)
                    _, _, width, height = window_rect(find_window(title=title))
                finally:
                    program.kill()
                    program.wait()
                self.assertEqual((width, height), size)
                self.assertGreater(colour_count(shot), 16, f"{shot} is nearly flat")
                print(f"{state}: {shot}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
