// Holds a named mutex for a while, as the product's installer would, or as a slow first stage of
// the uninstaller does while it starts its copy:
//   hold_mutex.exe <name> <seconds> [program [arguments...]]
// Prints "held" once it owns the mutex, so that a test knows when to go on. With a program, starts
// it once the mutex is held (the program's parent is then this process) and does not wait for it.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc < 3)
        return 2;
    HANDLE mutex = CreateMutexW(nullptr, TRUE, argv[1]);
    if (!mutex)
        return 1;
    std::printf("held\n");
    std::fflush(stdout);
    if (argc > 3) {
        std::wstring commandLine = L"\"" + std::wstring(argv[3]) + L"\"";
        for (int i = 4; i < argc; ++i)
            commandLine += L" " + std::wstring(argv[i]);
        STARTUPINFOW startup = {sizeof(startup)};
        PROCESS_INFORMATION process = {};
        if (!CreateProcessW(argv[3], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &startup, &process))
            return 1;
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    Sleep(static_cast<DWORD>(_wtoi(argv[2])) * 1000);
    CloseHandle(mutex);
    return 0;
}
