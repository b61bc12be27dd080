// Lists the windows of the desktop, for the end-to-end tests that drive the screens the way a
// person does: which windows a program shows, where they are and what their edit boxes hold.
// One UTF-8 line per window, top-level windows each followed by their child windows:
//   hwnd<TAB>parent<TAB>owner<TAB>pid<TAB>visible<TAB>iconic<TAB>left<TAB>top<TAB>right<TAB>
//   bottom<TAB>class<TAB>text<TAB>image path of the owning process
// Handles are hexadecimal, the rectangle is the window rectangle in screen pixels; tabs and line
// breaks inside a text are written as spaces.
#include <windows.h>

#include <cstdio>
#include <string>

#include "base/handle.h"
#include "base/strings.h"

namespace {

std::wstring ImageOf(DWORD pid) {
    base::UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process)
        return {};
    wchar_t buffer[1024] = {};
    DWORD size = 1024;
    return QueryFullProcessImageNameW(process.Get(), 0, buffer, &size) ? std::wstring(buffer, size)
                                                                       : std::wstring();
}

// The text through WM_GETTEXT with a time limit: a child edit of another process answers it, and
// a program that hangs must not hang the test.
std::wstring TextOf(HWND window) {
    wchar_t buffer[1024] = {};
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer),
                             SMTO_ABORTIFHUNG, 2000, &length))
        return {};
    std::wstring text(buffer, length < 1024 ? length : 1023);
    for (wchar_t& c : text)
        if (c == L'\t' || c == L'\r' || c == L'\n')
            c = L' ';
    return text;
}

void Print(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    RECT rect = {};
    GetWindowRect(window, &rect);
    wchar_t className[256] = {};
    GetClassNameW(window, className, 256);
    HWND parent = GetAncestor(window, GA_PARENT);
    if (parent == GetDesktopWindow())
        parent = nullptr;
    std::printf("%p\t%p\t%p\t%lu\t%d\t%d\t%ld\t%ld\t%ld\t%ld\t%s\t%s\t%s\n",
                static_cast<void*>(window), static_cast<void*>(parent),
                static_cast<void*>(GetWindow(window, GW_OWNER)), static_cast<unsigned long>(pid),
                IsWindowVisible(window) ? 1 : 0, IsIconic(window) ? 1 : 0, rect.left, rect.top,
                rect.right, rect.bottom, base::ToUtf8(className).c_str(),
                base::ToUtf8(TextOf(window)).c_str(), base::ToUtf8(ImageOf(pid)).c_str());
}

BOOL CALLBACK OnChild(HWND window, LPARAM) {
    Print(window);
    return TRUE;
}

BOOL CALLBACK OnTopLevel(HWND window, LPARAM) {
    Print(window);
    EnumChildWindows(window, OnChild, 0);
    return TRUE;
}

}  // namespace

int wmain() {
    EnumWindows(OnTopLevel, 0);
    return 0;
}
