"""A second start while the uninstaller's screen is open, as a user who forgot the minimised
window does it: the running uninstaller's screen comes back to the front, restored, and the second
start ends with the already-running message. Nothing is uninstalled."""
import unittest

from harness import DEFAULT_INSTALL_DIR, WinePrefix, main
from screen_driver import ScreenDriver

# Client rectangles (x, y, width, height) on the 542 x 384 main window and the message box.
MAIN_MINIMIZE = (482, 22, 20, 6)
MAIN_CLOSE = (514, 16, 18, 18)
BOX_RIGHT = (416, 195, 106, 40)
UNINSTALLER = DEFAULT_INSTALL_DIR + r"\Uninstall.exe"


class SecondStart(unittest.TestCase):
    def test_a_second_start_restores_the_minimised_screen(self):
        with WinePrefix("second-start") as wp:
            folder = wp.install_basic_product()
            driver = ScreenDriver(wp, "second_start")
            driver.start(UNINSTALLER)
            screen = driver.wait_for(driver.is_main_window, "the main window", timeout=90)

            def state():
                return next(w for w in driver.windows() if w.hwnd == screen.hwnd)

            driver.click(screen, MAIN_MINIMIZE)
            wp.wait_until(lambda: state().iconic, timeout=20, interval=0.3,
                          what="the main window to be minimised")

            second = wp.start(UNINSTALLER)
            wp.wait_until(lambda: not state().iconic and state().visible, timeout=60,
                          interval=0.3, what="the main window to come back")
            box = driver.wait_for(driver.of_size(542, 255), "the already-running message",
                                  timeout=60)
            driver.click(box, BOX_RIGHT)
            second.wait(timeout=60)

            # The first uninstaller is still there and ends as its user decides.
            driver.click(state(), MAIN_CLOSE)
            driver.wait_ended(timeout=60)
            log = wp.log_text()
            self.assertEqual(log.count("CheckSingleInstance failed, exit"), 1, log)
            self.assertIn("CMainWnd::OnClose finish", log)
            self.assertTrue((folder / "Zembase.dll").exists())
            self.assertTrue((folder / "kestiwp.exe").exists())


if __name__ == "__main__":
    main()
