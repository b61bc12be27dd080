/*
 * Builds, splits and compares Windows path strings and asks the system for paths it knows:
 * modules, the temporary and Windows folders, special folders, and unused temporary names. Either
 * slash counts as a separator throughout. Containment tests ignore case. Every call that asks the
 * system returns an empty string on failure, so callers test for empty.
 */
#include "base/path.h"

#include <objbase.h>
#include <shlobj.h>

#include <vector>

#include "base/strings.h"

namespace path {

namespace {
bool IsSlash(wchar_t c) {
    return c == L'\\' || c == L'/';
}
}  // namespace

// Trailing slashes of `dir` and leading slashes of `name` are dropped, so exactly one backslash
// joins them: "C:\a\" and "\b" give "C:\a\b". An empty `dir` gives "\b".
std::wstring Join(std::wstring_view dir, std::wstring_view name) {
    std::wstring result(dir);
    while (!result.empty() && IsSlash(result.back()))
        result.pop_back();
    size_t start = 0;
    while (start < name.size() && IsSlash(name[start]))
        ++start;
    result += L'\\';
    result.append(name.substr(start));
    return result;
}

// Empty when there is no slash at all; "C:\x" gives "C:", without the slash.
std::wstring DirName(std::wstring_view path) {
    size_t pos = path.find_last_of(L"\\/");
    return pos == std::wstring_view::npos ? std::wstring() : std::wstring(path.substr(0, pos));
}

std::wstring FileName(std::wstring_view path) {
    size_t pos = path.find_last_of(L"\\/");
    return std::wstring(pos == std::wstring_view::npos ? path : path.substr(pos + 1));
}

std::wstring StripTrailingSlash(std::wstring_view path) {
    std::wstring result(path);
    // Stops at a root: "C:\" keeps its slash, and so does a lone "\". "C:\a\\" becomes "C:\a".
    while (result.size() > 1 && IsSlash(result.back())) {
        if (result.size() == 3 && result[1] == L':')
            break;
        result.pop_back();
    }
    return result;
}

bool Exists(const std::wstring& path) {
    return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool FileExists(const std::wstring& path) {
    if (path.empty())
        return false;
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirExists(const std::wstring& path) {
    if (path.empty())
        return false;
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring ModulePath(HMODULE module) {
    std::vector<wchar_t> buffer(MAX_PATH);
    // A result that fills the buffer may be cut off, so the buffer doubles and the call is
    // retried: 260, then 520, then 1040 characters.
    for (;;) {
        DWORD length = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size())
            return std::wstring(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring ModuleDir(HMODULE module) {
    return DirName(ModulePath(module));
}

std::wstring TempDir() {
    wchar_t buffer[1024] = {};
    DWORD length = GetTempPathW(1024, buffer);
    // A length of 1024 or more is the size the path would need, so it did not fit.
    if (length == 0 || length >= 1024)
        return {};
    return StripTrailingSlash(std::wstring(buffer, length));
}

std::wstring SpecialFolder(int csidl) {
    // SHGetFolderPathW writes into a buffer of MAX_PATH characters.
    wchar_t buffer[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer)))
        return {};
    return buffer;
}

std::wstring WindowsDir() {
    wchar_t buffer[MAX_PATH] = {};
    UINT length = GetWindowsDirectoryW(buffer, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(buffer, length) : std::wstring();
}

std::wstring NewGuidText() {
    GUID guid = {};
    if (FAILED(CoCreateGuid(&guid)))
        return {};
    wchar_t text[64] = {};
    _snwprintf(text, 63, L"{%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X}",
               static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
               guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
               guid.Data4[6], guid.Data4[7]);
    return text;
}

std::wstring FreeTempName(const std::wstring& dir) {
    // Ten GUID-named candidates are tried. The result is empty when every one of them already
    // exists.
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::wstring candidate = Join(dir, NewGuidText() + L".tmp");
        if (!Exists(candidate))
            return candidate;
    }
    return {};
}

std::wstring NormalizePath(std::wstring_view path) {
    if (path.empty())
        return {};
    std::wstring text(path);
    wchar_t buffer[1024] = {};
    DWORD length = GetFullPathNameW(text.c_str(), 1024, buffer, nullptr);
    if (length == 0 || length >= 1024)
        return {};
    std::wstring full(buffer, length);
    // Only a short (8.3) name needs the long form, and every short name the system makes has a
    // tilde; the look-up lists each folder on the way, which costs more than all the rest.
    if (full.find(L'~') != std::wstring::npos) {
        // When the long form cannot be found, for example for a missing path, the full path is
        // kept as it is.
        length = GetLongPathNameW(full.c_str(), buffer, 1024);
        if (length > 0 && length < 1024)
            full.assign(buffer, length);
    }
    return StripTrailingSlash(full);
}

bool IsSameOrBelow(std::wstring_view path, std::wstring_view dir) {
    // A root such as "C:\" keeps its slash. With that slash as the last character of `dir`, any
    // path that starts with it matches.
    while (dir.size() > 3 && IsSlash(dir.back()))
        dir.remove_suffix(1);
    if (dir.empty() || path.size() < dir.size())
        return false;
    if (!base::EqualsNoCase(path.substr(0, dir.size()), dir))
        return false;
    // The character after the prefix must be a slash, so "C:\ab" is not below "C:\a", while
    // "C:\a\b" is.
    return path.size() == dir.size() || IsSlash(dir.back()) || IsSlash(path[dir.size()]);
}

bool IsBelow(std::wstring_view path, std::wstring_view dir) {
    while (path.size() > 3 && IsSlash(path.back()))
        path.remove_suffix(1);
    while (dir.size() > 3 && IsSlash(dir.back()))
        dir.remove_suffix(1);
    // Strictly below: once trailing slashes are trimmed, the path must be longer, so "C:\a\" is
    // not below "C:\a".
    return path.size() > dir.size() && IsSameOrBelow(path, dir);
}

}  // namespace path
