/*
 * A global test environment starts GDI+ and registers the skin once before any test, then releases
 * both in reverse order after the run. RecordingWindow registers one shared window class and hands
 * itself to CreateWindowExW. Its static Proc stores that pointer at WM_NCCREATE, appends each
 * watched message to received_, and then defers to DefWindowProcW. WaitForDialog polls this
 * process's top-level windows every 20 ms. The click and measurement helpers post input messages
 * or read window rectangles.
 */
#include "tests/ui_screens/window_test_support.h"

#include <gtest/gtest.h>

#include <gdiplus.h>

#include <algorithm>

#include "ui/layer/skin.h"

namespace screens_test {
namespace {

// GDI+ and the skin for the whole program, registered from this program's resources (the skin
// images and the message box's template, as Uninstall.exe carries them).
class SkinEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
        ui::RegisterSkin(GetModuleHandleW(nullptr));
    }
    void TearDown() override {
        ui::ReleaseSkin();
        Gdiplus::GdiplusShutdown(token_);
    }

  private:
    // Set by GdiplusStartup in SetUp; GdiplusShutdown needs it.
    ULONG_PTR token_ = 0;
};
::testing::Environment* const g_skin = ::testing::AddGlobalTestEnvironment(new SkinEnvironment);

constexpr wchar_t kRecorderClass[] = L"ScreensTestRecorder";

struct DialogSearch {
    DWORD process;
    HWND found;
};

// It stops the enumeration by returning FALSE at the first visible "#32770" window of the searched
// process. Longer class names are cut to the 16-character buffer and do not match.
BOOL CALLBACK FindDialog(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<DialogSearch*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (process == search->process && IsWindowVisible(window) &&
        wcscmp(className, L"#32770") == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

RecordingWindow::RecordingWindow(std::vector<UINT> watched, RECT place)
    : watched_(std::move(watched)) {
    WNDCLASSEXW windowClass = {sizeof(windowClass)};
    windowClass.lpfnWndProc = &RecordingWindow::Proc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kRecorderClass;
    // Later RecordingWindows reuse the class already registered by the first one.
    RegisterClassExW(&windowClass);  // fails harmlessly when registered already
    // `this` travels as the creation parameter, which Proc stores at WM_NCCREATE.
    hwnd_ = CreateWindowExW(0, kRecorderClass, L"", WS_POPUP, place.left, place.top,
                            place.right - place.left, place.bottom - place.top, nullptr, nullptr,
                            GetModuleHandleW(nullptr), this);
}

// hwnd_ stays null when creation failed, and then there is nothing to destroy.
RecordingWindow::~RecordingWindow() {
    if (hwnd_)
        DestroyWindow(hwnd_);
}

LRESULT CALLBACK RecordingWindow::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Messages that arrive before WM_NCCREATE find no pointer stored, so they go unrecorded.
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<RecordingWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self &&
        std::find(self->watched_.begin(), self->watched_.end(), msg) != self->watched_.end())
        self->received_.push_back({msg, wParam, lParam});
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND WaitForDialog(DWORD ms) {
    DWORD start = GetTickCount();
    for (;;) {
        DialogSearch search = {GetCurrentProcessId(), nullptr};
        EnumWindows(&FindDialog, reinterpret_cast<LPARAM>(&search));
        if (search.found)
            return search.found;
        // Unsigned subtraction keeps the elapsed time right across a wrap of GetTickCount.
        if (GetTickCount() - start >= ms)
            return nullptr;
        Sleep(20);
    }
}

// The messages are only posted, so they take effect when the caller pumps, in the order move,
// press, release.
void PostClick(HWND window, int x, int y) {
    LPARAM point = MAKELPARAM(x, y);
    PostMessageW(window, WM_MOUSEMOVE, 0, point);
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, point);
    PostMessageW(window, WM_LBUTTONUP, 0, point);
}

RECT WindowRect(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

SIZE ClientSize(HWND window) {
    RECT rect = {};
    GetClientRect(window, &rect);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace screens_test
