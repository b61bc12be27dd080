#include "base/file_identity.h"

#include "base/handle.h"
#include "base/path.h"
#include "base/strings.h"

namespace base {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE OpenForAttributes(const std::wstring& path, LinkMode mode) {
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
    if (mode == LinkMode::kEntry)
        flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, flags,
                       nullptr);
}

// The path the system gives for an open handle, without the "\\?\" prefix; empty when it
// cannot say.
std::wstring FinalPathOf(HANDLE handle) {
    wchar_t buffer[1024] = {};
    DWORD length = GetFinalPathNameByHandleW(handle, buffer, 1024, VOLUME_NAME_DOS);
    if (length == 0 || length >= 1024)
        return {};
    std::wstring text(buffer, length);
    if (text.rfind(L"\\\\?\\UNC\\", 0) == 0)
        text = L"\\\\" + text.substr(8);
    else if (text.rfind(L"\\\\?\\", 0) == 0)
        text.erase(0, 4);
    return path::StripTrailingSlash(text);
}

// The final path of a folder, remembered for the folder asked about last: a tree walk examines
// the entries of one folder after another. A folder that changed in between only makes its
// entries look like links, which leaves them alone.
std::wstring FolderFinalPath(const std::wstring& folder) {
    thread_local std::wstring lastFolder;
    thread_local std::wstring lastFinal;
    if (!lastFinal.empty() && folder == lastFolder)
        return lastFinal;
    UniqueHandle handle(OpenForAttributes(folder, LinkMode::kTarget));
    std::wstring finalPath = handle ? FinalPathOf(handle.Get()) : std::wstring();
    lastFolder = folder;
    lastFinal = finalPath;
    return finalPath;
}

// Whether an open handle of `entry` (opened without following a link at its end) is the entry
// itself: kPlain, or kLink when the system followed a link it did not show, kUnknown when the
// handle or the folder cannot be named.
EntryKind CheckOpenEntry(HANDLE handle, const std::wstring& entry) {
    // A drive root has no folder to be found in.
    std::wstring folder = path::DirName(entry);
    if (folder.empty() || entry.size() <= 3)
        return EntryKind::kPlain;
    if (folder.size() == 2 && folder[1] == L':')
        folder += L'\\';
    // The handle must be the entry that the folder lists under this name. Wine opens the target
    // of a Unix symbolic link even with FILE_FLAG_OPEN_REPARSE_POINT and shows no reparse point;
    // the path it gives for the handle is then the target's.
    std::wstring actual = FinalPathOf(handle);
    std::wstring folderFinal = FolderFinalPath(folder);
    if (actual.empty() || folderFinal.empty())
        return EntryKind::kUnknown;
    if (!EqualsNoCase(actual, path::Join(folderFinal, path::FileName(entry))))
        return EntryKind::kLink;
    return EntryKind::kPlain;
}

}  // namespace

bool GetFileIdentity(const std::wstring& path, FileIdentity& identity, LinkMode mode) {
    if (path.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    UniqueHandle handle(OpenForAttributes(path, mode));
    if (!handle)
        return false;
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!GetFileInformationByHandle(handle.Get(), &info))
        return false;
    identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

std::wstring FinalPath(const std::wstring& path, LinkMode mode) {
    UniqueHandle handle(OpenForAttributes(path, mode));
    return handle ? FinalPathOf(handle.Get()) : std::wstring();
}

EntryKind ExamineEntry(const std::wstring& path, DWORD* names) {
    if (names)
        *names = 0;
    std::wstring entry = path::StripTrailingSlash(path);
    DWORD attributes = entry.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(entry.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? EntryKind::kMissing
                                                                              : EntryKind::kUnknown;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return EntryKind::kLink;
    UniqueHandle handle(OpenForAttributes(entry, LinkMode::kEntry));
    if (!handle)
        return EntryKind::kUnknown;
    FILE_ATTRIBUTE_TAG_INFO tag = {};
    if (GetFileInformationByHandleEx(handle.Get(), FileAttributeTagInfo, &tag, sizeof(tag)) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return EntryKind::kLink;
    if (names) {
        BY_HANDLE_FILE_INFORMATION info = {};
        if (GetFileInformationByHandle(handle.Get(), &info))
            *names = info.nNumberOfLinks;
    }
    return CheckOpenEntry(handle.Get(), entry);
}

HANDLE OpenFileItself(const std::wstring& path, DWORD access) {
    std::wstring entry = path::StripTrailingSlash(path);
    if (entry.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    UniqueHandle handle(CreateFileW(entry.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle)
        return INVALID_HANDLE_VALUE;
    EntryKind kind = CheckOpenEntry(handle.Get(), entry);
    if (kind != EntryKind::kPlain) {
        SetLastError(kind == EntryKind::kLink ? ERROR_CANT_ACCESS_FILE : ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    return handle.Release();
}

}  // namespace base
