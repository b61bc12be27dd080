"""Screenshots of the layer sample (tests/skin/layer_sample.cpp) under the test display.

Runs the sample twice in a copy of the test prefix, once per window, and keeps what the screen
shows of it as layer_sample_controls.png and layer_sample_skin_sheet.png under
<build>/artifacts/screenshots/. A screenshot must have the window's size and show a picture, not a
blank or single-coloured area (a window that drew nothing, or a display without blending).
"""
import os
import subprocess
import sys
import unittest

from harness import BUILD_DIR, WinePrefix
from screenshot import find_window, take_screenshot, window_rect

SAMPLE = BUILD_DIR / "tests" / "skin" / "layer_sample.exe"

SCREENS = (
    # (argument, window title, screenshot name, client size)
    ("controls", "Layer sample: controls", "layer_sample_controls", (820, 620)),
    ("sheet", "Layer sample: skin sheet", "layer_sample_skin_sheet", (1260, 780)),
)


def colour_count(png):
    out = subprocess.run(["identify", "-format", "%k", str(png)], capture_output=True, text=True,
                         check=True).stdout
    return int(out.strip())


class LayerSampleScreens(unittest.TestCase):
    def setUp(self):
        if not os.environ.get("DISPLAY"):
            self.skipTest("no display (run through scripts/test.sh, which starts Xvfb and xcompmgr)")
        if not SAMPLE.exists():
            self.skipTest(f"{SAMPLE} is not built")

    def test_each_window_is_captured(self):
        # The pointer stays off the windows, so no control changes state under it.
        subprocess.run(["xdotool", "mousemove", "1279", "799"], check=False)
        for argument, title, name, size in SCREENS:
            with self.subTest(window=argument), WinePrefix("layer_sample") as prefix:
                program = prefix.start(SAMPLE, argument, "--seconds", "60")
                try:
                    shot = take_screenshot(name, title=f"^{title}$", timeout=60, settle=1.5)
                    _, _, width, height = window_rect(find_window(title=f"^{title}$"))
                finally:
                    program.kill()
                self.assertEqual((width, height), size)
                self.assertTrue(shot.exists())
                self.assertGreater(colour_count(shot), 200, f"{shot} looks blank")
                print(f"{name}: {shot}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
