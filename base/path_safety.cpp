#include "base/path_safety.h"

#include <windows.h>

#include <string>

#include "base/strings.h"

namespace base {

namespace {

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// "CON", "NUL", "COM1", "LPT1"... name devices in every folder on older Windows, also with an
// extension ("nul.txt"): a file of that name would be the device.
bool IsDeviceName(std::wstring_view part) {
    std::wstring_view stem = part.substr(0, part.find(L'.'));
    while (!stem.empty() && stem.back() == L' ')
        stem.remove_suffix(1);
    std::wstring upper = ToUpper(std::wstring(stem));
    static const wchar_t* const kDevices[] = {L"CON", L"PRN",    L"AUX",
                                              L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* device : kDevices) {
        if (upper == device)
            return true;
    }
    return upper.size() == 4 && (upper.starts_with(L"COM") || upper.starts_with(L"LPT")) &&
           upper[3] >= L'0' && upper[3] <= L'9';
}

// Every component of `path` from `start` on is plain; with `trailingSeparator`, the last one
// may be empty (a path that ends in a separator).
bool ComponentsArePlain(std::wstring_view path, size_t start, bool trailingSeparator) {
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        std::wstring_view part = path.substr(start, end - start);
        bool last = end == path.size();
        if (!(part.empty() && last && trailingSeparator && start > 0) &&
            !IsPlainPathComponent(part))
            return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

bool IsPlainPathComponent(std::wstring_view part) {
    if (part.empty() || part.find_first_not_of(L". ") == std::wstring_view::npos)
        return false;
    if (part.back() == L'.' || part.back() == L' ')
        return false;
    if (part.find_first_of(L":*?\"<>|") != std::wstring_view::npos)
        return false;
    return !IsDeviceName(part);
}

bool IsSafeRelativePath(std::wstring_view path) {
    if (path.empty() || path.size() >= MAX_PATH || IsSeparator(path.front()))
        return false;
    return ComponentsArePlain(path, 0, false);
}

bool IsPlainLocalAbsolute(std::wstring_view path) {
    if (path.size() < 3)
        return false;
    wchar_t drive = path[0];
    if (!((drive >= L'A' && drive <= L'Z') || (drive >= L'a' && drive <= L'z')) ||
        path[1] != L':' || !IsSeparator(path[2]))
        return false;
    return path.size() == 3 || ComponentsArePlain(path, 3, true);
}

}  // namespace base
