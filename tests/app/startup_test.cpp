/*
 * Checks the start-up helpers against fixed tables and the live system: the stem of a parent path,
 * the pre-initialisation error texts, GUID temporary names, recognising the first stage's own
 * temporary copy, the single-instance mutex and the days-of-use count. The copy test builds real
 * folders in the temporary folder, asks IsOwnTempCopy about each one and then deletes it through
 * the shell. The mutex test registers a window of the main window class so that a refused second
 * instance has a window to activate.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <regex>
#include <vector>

#include "app/instance_mutex.h"
#include "app/startup.h"
#include "ui/screens/uninstall_end.h"
#include "base/path.h"
#include "base/strings.h"
#include "tests/support/message_pump.h"

namespace {

// A stem comes only from a path with a folder part and a dot in the file name, and it is cut
// before the last dot. A bare file name, an empty path or a name without a dot gives an empty
// stem, and a dot in a folder name does not count.
TEST(Startup, ParentFileStem) {
    struct Case {
        const wchar_t* path;
        const wchar_t* stem;
    } cases[] = {
        {L"C:\\Program Files\\Kesti\\kestiwp.exe", L"kestiwp"},
        {L"C:\\tools\\my.helper.exe", L"my.helper"},  // cut before the last dot
        {L"C:\\tools\\noextension", L""},
        {L"kestiwp.exe", L""},  // no folder
        {L"", L""},
        {L"C:\\dotted.dir\\plain", L""},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(ParentFileStem(row.path), row.stem) << base::ToUtf8(row.path);
    }
}

// Codes 1 to 3 each map to a fixed message, and codes 0 and 4 show that any code outside that
// range gives an empty text.
TEST(Startup, PreInitErrorTexts) {
    EXPECT_EQ(PreInitErrorText(1), L"ZemBase.dll文件初始化失败");
    EXPECT_EQ(PreInitErrorText(2), L"卸载程序已被破坏，请重新下载安装后再进行卸载");
    EXPECT_EQ(PreInitErrorText(3), L"7z.dll文件破坏，请重新下载安装后进行卸载");
    EXPECT_EQ(PreInitErrorText(0), L"");
    EXPECT_EQ(PreInitErrorText(4), L"");
}

TEST(Startup, TemporaryNamesAreGuidFoldersWithALowerCaseThirdGroup) {
    // Every group is upper-case hex inside braces except the third, which must be lower-case.
    // Twenty fresh values guard against a single lucky draw.
    std::wregex guid(LR"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9a-f]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})");
    for (int i = 0; i < 20; ++i) {
        std::wstring text = path::NewGuidText();
        EXPECT_TRUE(std::regex_match(text, guid)) << base::ToUtf8(text);
    }
    std::wstring name = path::FreeTempName(path::TempDir());
    EXPECT_TRUE(base::EndsWithNoCase(name, L".tmp"));
    EXPECT_FALSE(path::Exists(name));
}

// A stand-in for a running uninstaller's main window that records what it is sent.
struct ActivationWindow {
    static inline int activations = 0;
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // Only this message with both parameters zero is counted. The counter is shared and never
        // reset, so the mutex test expects exactly one.
        if (message == WM_ACTIVATE_SCREEN && wParam == 0 && lParam == 0)
            ++activations;
        return DefWindowProcW(window, message, wParam, lParam);
    }
};

TEST(Startup, OnlyTheFirstStagesOwnCopyCountsAsOne) {
    // A name made by FreeTempName passes. These all fail: a GUID without .tmp, a GUID holding the
    // non-hex letter G, a GUID without braces, an ordinary word and an empty name.
    EXPECT_TRUE(IsGuidTempName(path::FileName(path::FreeTempName(path::TempDir()))));
    const wchar_t* const notNames[] = {
        L"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", L"{6F9619FF-8B86-D011-B42D-00C04FC964FG}.tmp",
        L"6F9619FF-8B86-D011-B42D-00C04FC964FF.tmp", L"Downloads", L""};
    for (const wchar_t* name : notNames) {
        EXPECT_FALSE(IsGuidTempName(name)) << base::ToUtf8(name);
    }

    // A folder directly in the temporary folder holding `files` (a name ending in "\" is a
    // folder), as the copy would find its own.
    struct Case {
        const char* what;
        std::vector<const wchar_t*> files;
        bool guidName;
        bool copy;
    } cases[] = {
        {"the first stage's copy",
         {L"Uninstall.exe", L"Zembase.dll", L"ZemNetUL.dll", L"7z.dll", L"Utils\\VRNBasic.dll"},
         true,
         true},
        {"a copy without the optional modules", {L"Uninstall.exe", L"7z.dll"}, true, true},
        {"a stranger beside the copy", {L"Uninstall.exe", L"7z.dll", L"photo.jpg"}, true, false},
        {"a stranger deeper down", {L"Uninstall.exe", L"Utils\\other.dll"}, true, false},
        {"a folder of the user's", {L"Uninstall.exe", L"docs\\"}, true, false},
        {"not named like a copy", {L"Uninstall.exe"}, false, false},
    };
    for (const Case& row : cases) {
        std::wstring folder = row.guidName ? path::FreeTempName(path::TempDir())
                                           : path::Join(path::TempDir(), L"tools-for-test");
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << row.what;
        for (const wchar_t* file : row.files) {
            std::wstring target = path::Join(folder, file);
            // A nested entry such as Utils\VRNBasic.dll needs one parent level, which this call
            // makes. For top-level entries the folder already exists, so the call simply fails.
            CreateDirectoryW(path::DirName(target).c_str(), nullptr);
            if (target.back() == L'\\') {
                CreateDirectoryW(target.c_str(), nullptr);
            } else {
                HANDLE handle = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr,
                                            CREATE_ALWAYS, 0, nullptr);
                ASSERT_NE(handle, INVALID_HANDLE_VALUE) << row.what;
                CloseHandle(handle);
            }
        }
        std::wstring why;
        EXPECT_EQ(IsOwnTempCopy(folder, why), row.copy) << row.what;
        // A refusal must come with a reason in why, and an accepted copy must come with none.
        EXPECT_EQ(why.empty(), row.copy) << row.what;
        SHFILEOPSTRUCTW operation = {};
        // SHFileOperationW needs a list ended by two nulls: the appended L'\0' plus the string's
        // own terminator.
        std::wstring from = folder + L'\0';
        operation.wFunc = FO_DELETE;
        operation.pFrom = from.c_str();
        operation.fFlags = FOF_NO_UI;
        SHFileOperationW(&operation);
    }
    std::wstring why;
    EXPECT_FALSE(IsOwnTempCopy(L"C:\\", why));
    EXPECT_FALSE(IsOwnTempCopy(path::TempDir(), why));
}

TEST(InstanceMutex, SecondInstanceIsRefusedAndTheRunningOneActivated) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = ActivationWindow::Proc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kMainWindowClass;
    // The window is registered under kMainWindowClass so that the refused instance below finds it
    // to activate.
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, kMainWindowClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);

    CInstanceMutex running, second;
    EXPECT_EQ(running.CheckSingleInstance(), 1);
    // The first holder gets 1. While that hold lasts, the second gets 0 and activates the running
    // instance's window.
    EXPECT_EQ(second.CheckSingleInstance(), 0);
    // This delivers queued messages, so an activation that was posted rather than sent reaches
    // Proc before the count is read.
    test_support::PumpMessages();
    EXPECT_EQ(ActivationWindow::activations, 1);

    running.ReleaseAll();
    EXPECT_EQ(second.CheckSingleInstance(), 1);  // free again once released
    second.ReleaseAll();
    DestroyWindow(window);
}

TEST(InstanceMutex, CreateNamedAndHold) {
    const wchar_t* name = L"KestiUninstallTestMutex";
    CInstanceMutex owner, other;
    // The non-null starting value shows that CreateNamed writes nullptr when no window of the
    // given class exists.
    HWND window = reinterpret_cast<HWND>(1);
    EXPECT_EQ(owner.CreateNamed(name, L"NoSuchWindowClass", &window), 0);  // created and kept
    EXPECT_EQ(other.CreateNamed(name, L"NoSuchWindowClass", &window), 1);  // existed
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(other.Hold(name), 1);
    owner.ReleaseAll();
    other.ReleaseAll();
    // Because a fresh CreateMutexW does not report ERROR_ALREADY_EXISTS, both objects must have
    // closed every handle on the name.
    HANDLE fresh = CreateMutexW(nullptr, FALSE, name);
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(fresh);
}

}  // namespace

namespace {

// DaysOfUse compares calendar dates only. From 18 Nov 09:30 to 20 Nov 08:00 is 46.5 hours yet
// counts as 2 days, and 28 Feb to 1 Mar 2020 counts as 2 because of 29 Feb. An empty date, or one
// not in YYYY-MM-DD hh:mm:ss form, gives 0.
TEST(UninstallEnd, DaysOfUseCountsCalendarDays) {
    struct Case {
        const wchar_t* installDate;
        WORD year, month, day, hour;
        int days;
    } cases[] = {
        {L"2021-11-18 09:30:00", 2021, 11, 20, 8, 2},  // less than 48 hours, yet two days
        {L"2021-11-18 23:59:59", 2021, 11, 18, 0, 0},
        {L"2020-12-31 10:00:00", 2021, 1, 1, 9, 1},
        {L"2020-02-28 10:00:00", 2020, 3, 1, 9, 2},  // leap year
        {L"", 2021, 11, 20, 8, 0},
        {L"18/11/2021", 2021, 11, 20, 8, 0},
    };
    for (const Case& row : cases) {
        SYSTEMTIME today = {};
        today.wYear = row.year;
        today.wMonth = row.month;
        today.wDay = row.day;
        today.wHour = row.hour;
        EXPECT_EQ(DaysOfUse(row.installDate, today), row.days) << base::ToUtf8(row.installDate);
    }
}

}  // namespace
