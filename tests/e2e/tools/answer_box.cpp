// Answers the uninstaller's skinned message boxes during an end-to-end test, as a user who closes
// them would: every visible dialog (class "#32770") of a process running Uninstall.exe gets
// WM_CLOSE, so the box answers IDCLOSE and takes no offer.
//   answer_box.exe <seconds>
// Prints "closed" for each box it closed; ends after <seconds> (the test usually stops it first).
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <set>
#include <string>

#include "base/handle.h"

namespace {

std::wstring ImageName(DWORD pid) {
    base::UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process)
        return {};
    wchar_t buffer[1024] = {};
    DWORD size = 1024;
    if (!QueryFullProcessImageNameW(process.Get(), 0, buffer, &size))
        return {};
    std::wstring path(buffer, size);
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

BOOL CALLBACK CloseBox(HWND window, LPARAM param) {
    auto* closed = reinterpret_cast<std::set<HWND>*>(param);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (wcscmp(className, L"#32770") != 0 || !IsWindowVisible(window) || closed->count(window))
        return TRUE;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (_wcsicmp(ImageName(pid).c_str(), L"Uninstall.exe") != 0)
        return TRUE;
    if (PostMessageW(window, WM_CLOSE, 0, 0)) {
        closed->insert(window);
        std::printf("closed\n");
        std::fflush(stdout);
    }
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2)
        return 2;
    ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(_wtoi(argv[1])) * 1000;
    std::set<HWND> closed;
    while (GetTickCount64() < end) {
        EnumWindows(&CloseBox, reinterpret_cast<LPARAM>(&closed));
        Sleep(200);
    }
    return 0;
}
