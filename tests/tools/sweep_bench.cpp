// The benchmark's helper inside Wine (tests/bench/bench_sweep.py), timed with the performance
// counter so that Wine's own start-up is not counted:
//   sweep-bench floor <folder> [extras]
//       deletes the folder tree with nothing but a walk, DeleteFileW and RemoveDirectoryW: the
//       least any removal of that tree can cost. Prints "<seconds> <files> <folders>". The
//       extras (see below) add single parts of a real sweep, to price them.
//   sweep-bench run <image names, comma-separated> <program> [arguments...]
//       starts the program, waits for it, then until no process of the named images is left
//       (the uninstaller's second stage outlives the first), without polling. Prints
//       "<seconds> <exit code>".
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/file_identity.h"
#include "base/log.h"

namespace {

double Seconds(LARGE_INTEGER from) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart - from.QuadPart) / frequency.QuadPart;
}

bool IsDots(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

// What the walk does beside the bare removal, to price the parts of a real sweep:
// 'a' reads a file's attributes first, 'g' checks afterwards that it is gone, 'l' logs a line,
// 'c' counts the tree in a walk of its own first, 'e' examines a file for a hidden link first
// (base::ExamineEntry: an open, a query and the handle's final path).
std::wstring extras;

bool Has(wchar_t extra) {
    return extras.find(extra) != std::wstring::npos;
}

// A walk that only counts, as the sweep does before it deletes (extra 'c').
long CountWalk(const std::wstring& folder) {
    long files = 0;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    do {
        if (IsDots(data.cFileName))
            continue;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            files += CountWalk(folder + L"\\" + data.cFileName);
        else
            ++files;
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return files;
}

void DeleteWalk(const std::wstring& folder, long& files, long& folders) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (IsDots(data.cFileName))
                continue;
            std::wstring entry = folder + L"\\" + data.cFileName;
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                DeleteWalk(entry, files, folders);
            } else {
                if (Has(L'a'))
                    GetFileAttributesW(entry.c_str());
                if (Has(L'e'))
                    base::ExamineEntry(entry);
                if (DeleteFileW(entry.c_str())) {
                    ++files;
                    if (Has(L'l'))
                        Log(L"DeleteFile:%s suceesss", entry.c_str());
                }
                if (Has(L'g'))
                    GetFileAttributesW(entry.c_str());
            }
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    if (RemoveDirectoryW(folder.c_str()))
        ++folders;
}

std::vector<std::wstring> SplitNames(const std::wstring& text) {
    std::vector<std::wstring> names;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(L',', start);
        if (comma == std::wstring::npos)
            comma = text.size();
        if (comma > start)
            names.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return names;
}

// Handles (for waiting) of the running processes of the named images. Looking is a round trip
// through the whole process list; it is done only when a waited process has ended, never in a
// loop beside the run that is timed.
std::vector<HANDLE> OpenRunning(const std::vector<std::wstring>& names) {
    std::vector<HANDLE> running;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return running;
    PROCESSENTRY32W entry = {sizeof(entry)};
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        for (const std::wstring& name : names) {
            if (_wcsicmp(entry.szExeFile, name.c_str()) != 0)
                continue;
            if (HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID))
                running.push_back(process);
        }
    }
    CloseHandle(snapshot);
    return running;
}

int Floor(const wchar_t* folder) {
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    long files = 0, folders = 0;
    if (Has(L'c'))
        CountWalk(folder);
    DeleteWalk(folder, files, folders);
    printf("%.4f %ld %ld\n", Seconds(start), files, folders);
    return 0;
}

int Run(const wchar_t* names, int argc, wchar_t** argv) {
    std::wstring commandLine = L"\"" + std::wstring(argv[0]) + L"\"";
    for (int i = 1; i < argc; ++i) {
        std::wstring argument = argv[i];
        bool quote = argument.find(L' ') != std::wstring::npos;
        commandLine += quote ? L" \"" + argument + L"\"" : L" " + argument;
    }
    std::vector<std::wstring> waitFor = SplitNames(names);
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(argv[0], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        printf("cannot start, error=%lu\n", GetLastError());
        return 1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // A process of the run starts the next before it ends, so once those found have ended, the
    // list holds any that came after them.
    for (std::vector<HANDLE> running = OpenRunning(waitFor); !running.empty();
         running = OpenRunning(waitFor)) {
        for (HANDLE process : running) {
            WaitForSingleObject(process, INFINITE);
            CloseHandle(process);
        }
    }
    printf("%.4f %lu\n", Seconds(start), exitCode);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if ((argc == 3 || argc == 4) && wcscmp(argv[1], L"floor") == 0) {
        if (argc == 4) {
            extras = argv[3];
            wchar_t temp[MAX_PATH] = {};
            GetTempPathW(MAX_PATH, temp);
            Logger().SetPath(std::wstring(temp) + L"sweep-bench.log");
        }
        return Floor(argv[2]);
    }
    if (argc >= 4 && wcscmp(argv[1], L"run") == 0)
        return Run(argv[2], argc - 3, argv + 3);
    fprintf(stderr, "usage: sweep-bench floor <folder> | run <names> <program> [arguments]\n");
    return 2;
}
