"""Screenshots of the screen gallery (tests/ui_screens/screen_gallery.cpp) under the test display.

Runs the gallery once per state in a copy of the test prefix and keeps what the screen shows of
the state's window as gallery_<state>.png under <build>/artifacts/screenshots/. The gallery titles
the window only once the state is drawn. Each screenshot must have the window's size and show a
picture, not a flat area (a window that drew nothing, or a display without blending).

The forms print each box's hint in their picture, where the hidden edit box shows its text once
the user clicks into the box: with every edit open and holding its own hint, the words must stand
where the picture printed them (the centre of the ink within the edit's rectangle, to a pixel).
"""
import os
import subprocess
import tempfile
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
    ("dyn_phone_form_countdown", (542, 387)),
    ("dyn_result", (542, 300)),
    ("question_contact_form_typed", (538, 468)),
    ("question_contact_form_error", (538, 468)),
    ("message_box_ok_cancel", (542, 255)),
)

# (state with the hints in the picture, state with the hints typed into the open edits, the edits'
# rectangles (left, top, right, bottom) in the window, as the forms place them).
HINT_CHECKS = (
    ("dyn_phone_form", "dyn_phone_form_hints_typed",
     ((155, 142, 400, 167), (155, 198, 335, 225))),
    ("question_contact_form_error", "question_contact_form_hints_typed",
     ((180, 183, 365, 205), (180, 236, 365, 263), (180, 290, 365, 309), (180, 342, 365, 365))),
)


def colour_count(png):
    out = subprocess.run(["identify", "-format", "%k", str(png)], capture_output=True, text=True,
                         check=True).stdout
    return int(out.strip())


def ink_centre(png, rect):
    """The centre of the dark pixels of png within rect (left, top, right, bottom), each pixel
    weighed by how dark it is; None when the rectangle is blank."""
    left, top, right, bottom = rect
    out = subprocess.run(["convert", str(png), "-crop", f"{right - left}x{bottom - top}+{left}+{top}",
                          "+repage", "-colorspace", "gray", "-depth", "8", "txt:-"],
                         capture_output=True, text=True, check=True).stdout
    sum_x = sum_y = total = 0.0
    for line in out.splitlines()[1:]:
        position, _, rest = line.partition(":")
        x, y = map(int, position.split(","))
        grey = float(rest.split("(")[1].split(")")[0].split(",")[0].strip().rstrip("%"))
        weight = max(0.0, 250 - grey)
        sum_x, sum_y, total = sum_x + weight * x, sum_y + weight * y, total + weight
    return (left + sum_x / total, top + sum_y / total) if total else None


class ScreenGallery(unittest.TestCase):
    def setUp(self):
        if not os.environ.get("DISPLAY"):
            self.skipTest("no display (run through scripts/test.sh, which starts Xvfb and xcompmgr)")
        if not GALLERY.exists():
            self.skipTest(f"{GALLERY} is not built")

    def shoot(self, state, out_dir=None):
        """Runs the gallery in `state` and answers its screenshot and the window's size."""
        title = f"^Screen gallery: {state}$"
        with WinePrefix("screen_gallery") as prefix:
            program = prefix.start(GALLERY, state, "--seconds", "90")
            try:
                shot = take_screenshot(f"gallery_{state}", title=title, timeout=60, settle=0.5,
                                       out_dir=out_dir)
                _, _, width, height = window_rect(find_window(title=title))
            finally:
                program.kill()
                program.wait()
        return shot, (width, height)

    def test_each_state_is_captured_and_the_hints_stand_where_the_edits_write(self):
        # The pointer stays off the windows, so no control is under it.
        subprocess.run(["xdotool", "mousemove", "1279", "799"], check=False)
        shots = {}
        for state, size in STATES:
            with self.subTest(state=state):
                shot, window_size = self.shoot(state)
                self.assertEqual(window_size, size)
                self.assertGreater(colour_count(shot), 16, f"{shot} is nearly flat")
                shots[state] = shot
                print(f"{state}: {shot}")
        with tempfile.TemporaryDirectory() as checks:
            for plain, typed, edits in HINT_CHECKS:
                if plain not in shots:
                    continue  # its failure is reported above
                typed_shot, _ = self.shoot(typed, out_dir=checks)
                for edit in edits:
                    with self.subTest(form=plain, edit=edit):
                        # One pixel in from the sides: the caret of an edit that had the keyboard.
                        inner = (edit[0] + 1, edit[1], edit[2] - 1, edit[3])
                        printed, written = ink_centre(shots[plain], inner), ink_centre(typed_shot, inner)
                        self.assertIsNotNone(printed, "no hint in the picture")
                        self.assertIsNotNone(written, "no text in the open edit")
                        self.assertLess(abs(printed[0] - written[0]), 1.0, (printed, written))
                        self.assertLess(abs(printed[1] - written[1]), 1.0, (printed, written))

if __name__ == "__main__":
    unittest.main(verbosity=2)
