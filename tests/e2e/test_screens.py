"""A person uses the screens: the real Uninstall.exe started without /S in a fresh prefix with the
fake product installed, driven with the mouse and the keyboard (screen_driver.py), the service
double listening. Each path is checked the way its user and the maker would see it: the windows
that come and go, what is left on the machine, and what the services received. Screenshots of
each screen go to <build>/artifacts/screenshots/<test>_<step>.png."""
import datetime
import sys
import time
import unittest
import uuid

from harness import (APP_PATHS, BUILD_DIR, DEFAULT_INSTALL_DIR, SOURCE_DIR, ServiceDouble,
                     WinePrefix, main)
from screen_driver import ScreenDriver, colour_count, differing_pixels

sys.path.insert(0, str(SOURCE_DIR / "tests" / "fixture"))
from install_product import UNINSTALL_KEY, install_product  # noqa: E402

# Client rectangles (x, y, width, height) of the controls a person clicks; the main window is
# 542 x 384 with two option cards.
MAIN_CLOSE = (514, 16, 18, 18)
MAIN_CONTINUE = (320, 334, 96, 35)
MAIN_SOLVE = (420, 334, 96, 35)
MAIN_FIRST_CARD = (51, 179, 216, 106)
MAIN_SECOND_CARD = (280, 179, 216, 106)
# The questionnaire's reason boxes by reason number (the check mark is the box's first 20 pixels).
QUESTION_REASONS = {1: (25, 115, 20, 20), 2: (214, 115, 20, 20), 3: (389, 115, 20, 20),
                    4: (25, 155, 20, 20), 5: (214, 155, 20, 20), 6: (389, 155, 20, 20)}
QUESTION_SUGGESTION = (26, 203, 474, 93)
QUESTION_CANCEL = (312, 337, 96, 32)
QUESTION_UNINSTALL = (419, 337, 96, 32)
PROGRESS_GOODBYE = (186, 219, 170, 44)
# The contact form in front of the call-back window, and the call-back window's result page (its
# button lies in the page's group at (1, 40)).
CONTACT_PHONE_BOX = (130, 155, 278, 40)
CONTACT_SUBMIT = (186, 401, 170, 44)
CONTACT_ERROR_LINE = (130, 373, 300, 20)
RESULT_OK = (187, 220, 170, 41)

# The skinned message box (542 x 255): its right and left answer buttons.
BOX_RIGHT = (416, 195, 106, 40)
BOX_LEFT = (290, 195, 106, 40)
HOLD_MUTEX = BUILD_DIR / "tests" / "e2e" / "hold_mutex.exe"

INSTALL_DATE = datetime.datetime(2026, 11, 18, 9, 30, 0)
SUGGESTION = "壁纸很好看，就是太占内存 "  # the trailing space is trimmed before posting


class Screens(unittest.TestCase):
    """Each test: a fresh prefix with the product installed, the double, and the uninstaller
    started by the user, its main window on the screen."""

    def setUp(self):
        name = self.id().rsplit(".", 1)[-1].removeprefix("test_")
        self.wp = WinePrefix("screens")
        self.addCleanup(self.wp.close)
        self.product = install_product(self.wp)
        self.wp.reg_add(APP_PATHS, "InstallDate", INSTALL_DATE.strftime("%Y-%m-%d %H:%M:%S"))
        # A channel of this test's own: every event carries it, so the events of other runs that
        # reach the double's port are told apart.
        self.channel = "scr" + uuid.uuid4().hex[:8]
        self.wp.reg_add(r"HKCU\Software\KestiWallPaper", "pid", self.channel)
        self.double = ServiceDouble()
        self.addCleanup(self.double.__exit__, None, None, None)
        self.driver = ScreenDriver(self.wp, name)
        self.started = datetime.date.today()
        self.driver.start(self.product.path("Uninstall.exe"))
        self.main = self.driver.wait_for(self.driver.is_main_window, "the main window", timeout=90)

    def events(self):
        return [(action, query) for action, query, _ in self.double.events()
                if dict(query).get("pid") == self.channel]

    def actions(self):
        return [action for action, _ in self.events()]

    def screenshot(self, step, window, **kwargs):
        path = self.driver.screenshot(step, window, **kwargs)
        # A screen that failed to draw is one flat colour (or black where the alpha is 0).
        self.assertGreater(colour_count(path), 16, f"{path.name} is nearly flat")
        return path

    def wait_for_event(self, action):
        self.wp.wait_until(lambda: action in self.actions(), timeout=20, interval=0.3,
                           what=f'the event "{action}"')

    def assert_product_still_installed(self):
        self.assertTrue(self.wp.exists(self.product.path("kestiwp.exe")))
        self.assertTrue(self.wp.exists(self.product.path("Zembase.dll")))
        self.assertTrue(self.wp.exists(self.product.path("Uninstall.exe")))
        self.assertEqual(self.wp.reg_query(APP_PATHS, "path"), self.product.install_dir)
        self.assertTrue(self.wp.reg_key_exists("HKLM\\" + UNINSTALL_KEY))

    def test_uninstall_path(self):
        d = self.driver
        self.assertEqual(self.main.size, (542, 384))
        self.screenshot("main", self.main)

        d.click(self.main, MAIN_CONTINUE)
        question = d.wait_for(d.of_size(542, 384), "the questionnaire")
        d.wait_gone(self.main, "the main window to hide")
        self.assertEqual((question.left, question.top), (self.main.left, self.main.top))
        for reason in (1, 3, 6):
            d.click(question, QUESTION_REASONS[reason])
        d.click(question, QUESTION_SUGGESTION)
        d.type_into(d.shown_edit(question), SUGGESTION)
        self.screenshot("questionnaire", question)

        d.click(question, QUESTION_UNINSTALL)
        progress = d.wait_for(d.of_size(542, 302), "the progress window")
        self.assertEqual((progress.left, progress.top), (question.left, question.top))
        if "uninstall end callback" not in self.wp.log_text():
            d.screenshot("progress_running", progress, settle=0)
        self.wp.wait_until(lambda: "uninstall end callback" in self.wp.log_text(), timeout=180,
                           what="the end of the uninstall")
        self.screenshot("progress_finished", progress)
        d.click(progress, PROGRESS_GOODBYE)
        d.wait_ended()
        finished = datetime.date.today()

        # The product is gone; what is not the product's stays.
        for path in ("kestiwp.exe", "Zembase.dll", "Uninstall.exe", r"Utils\VRNShellExt.dll"):
            with self.subTest(path=path):
                self.assertFalse(self.wp.exists(self.product.path(path)))
        self.assertTrue(self.wp.exists(self.product.path("user_notes.txt")))
        self.assertFalse(self.wp.reg_key_exists(APP_PATHS))
        self.assertFalse(self.wp.reg_key_exists("HKLM\\" + UNINSTALL_KEY))
        # The day of the uninstall is remembered for a later install.
        unistdate = self.wp.reg_query(r"HKCU\Software\KestiWallPaperEver", "unistdate") or ""
        self.assertIn(unistdate[:10], {day.isoformat() for day in (self.started, finished)})

        # What the maker's services heard: the choice, the answers, and the end with the days of
        # use and the install date.
        actions = self.actions()
        self.assertIn("continue_uninstall", actions)
        self.assertIn("uninstall_2", actions)
        self.assertNotIn("uninst_cancel_start", actions)
        self.assertLess(actions.index("continue_uninstall"), actions.index("uninstall_2"))
        reasons = self.double.requests("/live/uninstall/addUninstallReason")
        self.assertEqual(len(reasons), 1, reasons)
        form = dict(tuple(pair) for pair in reasons[0]["form"])
        self.assertEqual(form["reason"], "11|13|16")
        self.assertEqual(form["suggest"], "【Kesti】" + SUGGESTION.strip())
        end = [r for r in self.double.requests("/dot")
               if f"&pid={self.channel}&" in r["raw_query"]
               and "&action=uninstall_2&" in r["raw_query"]]
        self.assertEqual(len(end), 1)
        days = {(day - INSTALL_DATE.date()).days for day in (self.started, finished)}
        self.assertIn(dict(tuple(p) for p in end[0]["query"])["ex1"], {str(n) for n in days})
        self.assertTrue(end[0]["raw_query"].endswith("&ex2=2026-11-18%2009:30:00"),
                        end[0]["raw_query"])

    def test_retention_path(self):
        d = self.driver
        first = self.screenshot("main", self.main)
        d.click(self.main, MAIN_SECOND_CARD)
        self.wait_for_event("get_vip_click")
        second = self.screenshot("main_second_card", self.main)
        # The check moved: both cards were drawn again, differently.
        for card in (MAIN_FIRST_CARD, MAIN_SECOND_CARD):
            with self.subTest(card=card):
                self.assertGreater(differing_pixels(first, second, card), 20)
        d.click(self.main, MAIN_SOLVE)
        tip = d.wait_for(d.of_size(538, 468), "the call-back window")
        d.wait_gone(self.main, "the main window to hide")
        self.assertEqual((tip.left, tip.top), (self.main.left, self.main.top))
        form = d.wait_for(lambda w: w.owner == tip.hwnd, "the contact form in front of it")
        self.assertEqual((form.left, form.top), (tip.left, tip.top))
        phone_edit = d.shown_edit(form)

        # Nothing given, then a number one digit short: each time the red line says why, and
        # nothing is sent (checked below: one request only).
        before = self.screenshot("contact_form", form)
        d.click(form, CONTACT_SUBMIT)
        empty = self.screenshot("contact_form_empty", form)
        self.assertGreater(differing_pixels(before, empty, CONTACT_ERROR_LINE), 20)
        d.click(form, CONTACT_PHONE_BOX)
        d.type_into(phone_edit, "1380013800")
        d.click(form, CONTACT_SUBMIT)
        short = self.screenshot("contact_form_bad_phone", form)
        self.assertGreater(differing_pixels(empty, short, CONTACT_ERROR_LINE), 20)

        d.click(form, CONTACT_PHONE_BOX)
        d.key("End")
        d.type_into(phone_edit, "0", expect="13800138000")
        d.click(form, CONTACT_SUBMIT)
        result = d.wait_for(lambda w: w.hwnd == tip.hwnd and w.size == (542, 300),
                            "the result page")
        d.wait_gone(form, "the contact form to hide")
        self.screenshot("result_page", result)
        d.click(result, RESULT_OK)
        d.wait_ended(timeout=60)

        feedback = self.double.requests("/live/uninstall/addFeedback")
        self.assertEqual([r["form"] for r in feedback],
                         [[["phone", "13800138000"], ["weixin", ""], ["qq", ""], ["email", ""]]])
        actions = self.actions()
        for action in ("get_vip_click", "get_vip_success", "uninst_cancel_set"):
            with self.subTest(action=action):
                self.assertEqual(actions.count(action), 1, actions)
        for action in ("continue_uninstall", "uninstall_2", "uninst_cancel_start"):
            with self.subTest(action=action):
                self.assertNotIn(action, actions)
        self.assertEqual(self.double.requests("/live/uninstall/addUninstallReason"), [])
        self.assert_product_still_installed()

    def test_closing_the_contact_form_ends_the_program_and_leaves_nothing_behind(self):
        d = self.driver
        d.click(self.main, MAIN_SECOND_CARD)
        self.wait_for_event("get_vip_click")
        d.click(self.main, MAIN_SOLVE)
        tip = d.wait_for(d.of_size(538, 468), "the call-back window")
        form = d.wait_for(lambda w: w.owner == tip.hwnd, "the contact form in front of it")
        d.click(form, (form.size[0] - 28, 16, 18, 18))  # the form's own close control
        d.wait_ended(timeout=60)
        actions = self.actions()
        for action in ("continue_uninstall", "uninst_cancel_question", "uninstall_2"):
            with self.subTest(action=action):
                self.assertNotIn(action, actions)
        self.assertEqual(self.double.requests("/live/uninstall/addFeedback"), [])
        self.assert_product_still_installed()
        # The run ended as every run does: its copy in the temporary folder is gone, or, for what
        # of it was still running, scheduled for deletion at the next start.
        self.assertIn("CMainWnd::OnClose finish", self.wp.log_text())
        _, pending = self.wp.reg("query", r"HKLM\System\CurrentControlSet\Control\Session Manager",
                                 "/v", "PendingFileRenameOperations", view=64)
        for copy in self.wp.temp_copies():
            with self.subTest(copy=copy.name):
                self.assertIn((self.wp.temp_dir + "\\" + copy.name).lower(), pending.lower())

    def test_cancelling_the_questionnaire_uninstalls_nothing(self):
        d = self.driver
        d.click(self.main, MAIN_CONTINUE)
        question = d.wait_for(d.of_size(542, 384), "the questionnaire")
        d.click(question, QUESTION_REASONS[2])
        d.click(question, QUESTION_CANCEL)
        d.wait_ended(timeout=60)
        actions = self.actions()
        self.assertEqual(actions.count("uninst_cancel_question"), 1, actions)
        self.assertNotIn("uninstall_2", actions)
        self.assertEqual(self.double.requests("/live/uninstall/addUninstallReason"), [])
        self.assert_product_still_installed()

    def test_closing_the_main_window_uninstalls_nothing(self):
        d = self.driver
        started = time.monotonic()
        d.click(self.main, MAIN_CLOSE)
        d.wait_ended(timeout=60)
        self.assertLess(time.monotonic() - started, 30)
        actions = self.actions()
        self.assertEqual(actions.count("uninst_cancel_start"), 1, actions)
        self.assertNotIn("continue_uninstall", actions)
        self.assertNotIn("uninstall_2", actions)
        self.assertEqual(self.double.requests("/live/uninstall/addUninstallReason"), [])
        self.assert_product_still_installed()
        self.assertIn("CMainWnd::OnClose finish", self.wp.log_text())


class MessageBoxes(unittest.TestCase):
    """The start-up's refusals in the skinned message box, answered with the mouse."""

    def answer_box(self, wp, step, button):
        driver = ScreenDriver(wp, "message_box")
        driver.start(DEFAULT_INSTALL_DIR + r"\Uninstall.exe")
        box = driver.wait_for(driver.of_size(542, 255), "the message box", timeout=60)
        path = driver.screenshot(step, box)
        self.assertGreater(colour_count(path), 16, f"{path.name} is nearly flat")
        driver.click(box, button)
        driver.wait_ended(timeout=30)

    def test_already_running_box_ends_the_program_with_its_one_button(self):
        with WinePrefix("box-ok") as wp:
            folder = wp.install_basic_product()
            holder = wp.start(HOLD_MUTEX, "KestiWallPaperInstaller", "120")
            try:
                wp.wait_until(lambda: wp.running("hold_mutex.exe"), timeout=30, what="the holder")
                self.answer_box(wp, "ok", BOX_RIGHT)
            finally:
                holder.kill()
                holder.wait()
            self.assertIn("CheckSingleInstance failed, exit", wp.log_text())
            self.assertEqual(wp.temp_copies(), [])
            self.assertTrue((folder / "Zembase.dll").exists())

    def test_damaged_box_answered_no_ends_the_program(self):
        # Without 7z.dll the first stage cannot prepare its copy and offers the download; "否"
        # declines it.
        with WinePrefix("box-yes-no") as wp:
            folder = wp.install_basic_product(with_7z=False)
            self.answer_box(wp, "yes_no", BOX_LEFT)
            log = wp.log_text()
            self.assertIn("卸载程序已被破坏", log)
            self.assertNotIn("/READYUNINSTALL", log)
            self.assertTrue((folder / "Zembase.dll").exists())


if __name__ == "__main__":
    main()
