// Closes a top-level window as the user's Alt+F4 would, once it exists:
//   close_window.exe <window class> <seconds>
// Looks for the window every 100 ms for at most <seconds>, posts it WM_CLOSE, prints "closed" and
// answers 0; answers 1 when no such window appeared in time.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc < 3)
        return 2;
    DWORD limitMs = static_cast<DWORD>(_wtoi(argv[2])) * 1000;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < limitMs) {
        if (HWND window = FindWindowW(argv[1], nullptr)) {
            PostMessageW(window, WM_CLOSE, 0, 0);
            std::printf("closed\n");
            return 0;
        }
        Sleep(100);
    }
    return 1;
}
