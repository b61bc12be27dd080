// The skinned message box, shown for real and answered with the messages a click causes, from a
// second thread while the box runs modally on the test's thread.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/ui_screens/window_test_support.h"
#include "ui/screens/message_box.h"
#include "ui/screens/silent.h"

namespace {

using screens_test::PostClick;
using screens_test::WaitForDialog;

// Where a user clicks, in client pixels: the middle of each button.
enum class Press { kRight, kLeft, kClose, kCloseMessage };
POINT PlaceOf(Press press) {
    switch (press) {
        case Press::kRight:
            return {469, 215};  // (416, 195) - (522, 235)
        case Press::kLeft:
            return {343, 215};  // the right button moved left by its width + 20
        default:
            return {513, 25};  // (504, 16) - (522, 34)
    }
}

struct Seen {
    bool found = false;
    SIZE client = {};
    LONG exStyle = 0;
    bool gone = false;  // the box ended after the last press
};

// Finds the box, notes what it looks like, presses in order, and checks that it went away.
std::thread Answer(std::vector<Press> presses, Seen& seen) {
    return std::thread([presses, &seen] {
        HWND box = WaitForDialog(10000);
        if (!box)
            return;
        seen.found = true;
        seen.client = screens_test::ClientSize(box);
        seen.exStyle = GetWindowLongW(box, GWL_EXSTYLE);
        for (Press press : presses) {
            if (press == Press::kCloseMessage) {
                PostMessageW(box, WM_CLOSE, 0, 0);
            } else {
                POINT at = PlaceOf(press);
                PostClick(box, at.x, at.y);
            }
            Sleep(150);
        }
        for (int i = 0; i < 100 && IsWindow(box); ++i)
            Sleep(50);
        seen.gone = !IsWindow(box);
        if (!seen.gone)
            PostMessageW(box, WM_CLOSE, 0, 0);  // never leave the test hanging
    });
}

TEST(MessageBoxTest, EachTypeAnswersWithTheButtonPressed) {
    struct Case {
        const char* name;
        UINT type;
        std::vector<Press> presses;
        int expected;
    } cases[] = {
        {"yes/no: left is no", ui::kBoxYesNo, {Press::kLeft}, IDNO},
        {"yes/no: right is yes", ui::kBoxYesNo, {Press::kRight}, IDYES},
        {"yes/no: the close button", ui::kBoxYesNo, {Press::kClose}, IDCLOSE},
        {"yes/no: WM_CLOSE", ui::kBoxYesNo, {Press::kCloseMessage}, IDCLOSE},
        // A single button, at the right: the left place holds nothing.
        {"ok: only the right button", ui::kBoxOk, {Press::kLeft, Press::kRight}, IDOK},
        {"ok/cancel: left is ok", ui::kBoxOkCancel, {Press::kLeft}, IDOK},
        {"ok/cancel: right is cancel", ui::kBoxOkCancel, {Press::kRight}, IDCANCEL},
        // Other types have no answer buttons; only closing ends them.
        {"type 2: no answer buttons", 2, {Press::kRight, Press::kLeft, Press::kClose}, IDCLOSE},
        // The high bits of the type are not the box's.
        {"yes/no with high bits", ui::kBoxYesNo | 0x30, {Press::kRight}, IDYES},
    };
    SetSilentRun(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Seen seen;
        std::thread answer = Answer(c.presses, seen);
        int result = ShowMessageBox(L"卸载程序已被破坏，请重新下载安装后再进行卸载", c.type);
        answer.join();
        ASSERT_TRUE(seen.found);
        EXPECT_EQ(result, c.expected);
        EXPECT_TRUE(seen.gone);
        EXPECT_EQ(seen.client.cx, ui::kMessageBoxWidth);
        EXPECT_EQ(seen.client.cy, ui::kMessageBoxHeight);
        EXPECT_TRUE(seen.exStyle & WS_EX_TOOLWINDOW);
    }
}

TEST(MessageBoxTest, ASilentRunShowsNothingAndAnswersMinusOne) {
    SetSilentRun(true);
    DWORD start = GetTickCount();
    int result = ShowMessageBox(L"安装或卸载程序已经在运行,点击“确定”退出", ui::kBoxOk);
    DWORD took = GetTickCount() - start;
    HWND box = WaitForDialog(300);
    SetSilentRun(false);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(box, nullptr);
    EXPECT_LT(took, 1000u);
}

TEST(MessageBoxTest, AModuleWithoutTheTemplateGivesMinusOne) {
    CMessageBox box(L"text", ui::kBoxOk);
    EXPECT_EQ(box.DoModal(GetModuleHandleW(L"kernel32.dll"), nullptr), -1);
}

}  // namespace
