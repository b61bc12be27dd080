#include "engine/install_dir_guard.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <set>
#include <vector>

#include "base/file_identity.h"
#include "base/handle.h"
#include "base/path.h"
#include "base/path_safety.h"
#include "base/strings.h"

namespace engine {

namespace {

bool IsLocalDrive(wchar_t letter) {
    wchar_t root[] = {letter, L':', L'\\', 0};
    switch (GetDriveTypeW(root)) {
        case DRIVE_FIXED:
        case DRIVE_REMOVABLE:
        case DRIVE_RAMDISK:
            return true;
        default:
            return false;
    }
}

std::wstring KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR text = nullptr;
    std::wstring result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &text)) && text)
        result = text;
    CoTaskMemFree(text);
    return result;
}

std::wstring Environment(const wchar_t* name) {
    wchar_t buffer[MAX_PATH] = {};
    DWORD length = GetEnvironmentVariableW(name, buffer, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(buffer, length) : std::wstring();
}

// The folders whose loss would hurt the user or the system. Looked up for each check, never kept:
// a kept list could belong to another user in a long-lived test.
std::vector<std::wstring> ProtectedFolders() {
    static const int kFolders[] = {
        CSIDL_PROGRAM_FILES,
        CSIDL_PROGRAM_FILESX86,
        CSIDL_PROGRAM_FILES_COMMON,
        CSIDL_PROGRAM_FILES_COMMONX86,
        CSIDL_PROFILE,
        CSIDL_DESKTOPDIRECTORY,
        CSIDL_PERSONAL,
        CSIDL_MYMUSIC,
        CSIDL_MYPICTURES,
        CSIDL_MYVIDEO,
        CSIDL_FAVORITES,
        CSIDL_APPDATA,
        CSIDL_LOCAL_APPDATA,
        CSIDL_STARTMENU,
        CSIDL_PROGRAMS,
        CSIDL_STARTUP,
        CSIDL_COMMON_APPDATA,
        CSIDL_COMMON_DESKTOPDIRECTORY,
        CSIDL_COMMON_DOCUMENTS,
        CSIDL_COMMON_STARTMENU,
        CSIDL_COMMON_PROGRAMS,
        CSIDL_COMMON_STARTUP,
    };
    std::vector<std::wstring> folders;
    for (int csidl : kFolders)
        folders.push_back(path::SpecialFolder(csidl));
    folders.push_back(KnownFolder(FOLDERID_Downloads));
    folders.push_back(KnownFolder(FOLDERID_LocalAppDataLow));
    folders.push_back(KnownFolder(FOLDERID_Public));
    // A 32-bit process sees the x86 folder as "Program Files"; the 64-bit one only by name.
    folders.push_back(Environment(L"ProgramW6432"));
    folders.push_back(Environment(L"CommonProgramW6432"));
    folders.push_back(Environment(L"USERPROFILE"));
    folders.push_back(path::TempDir());
    folders.push_back(Environment(L"TEMP"));
    folders.push_back(Environment(L"TMP"));
    std::vector<std::wstring> normalized;
    for (const std::wstring& folder : folders) {
        std::wstring text = path::NormalizePath(folder);
        if (!text.empty())
            normalized.push_back(std::move(text));
    }
    return normalized;
}

std::wstring WindowsFolder() {
    std::wstring windows = path::WindowsDir();
    return windows.empty() ? windows : path::NormalizePath(windows);
}

// Where the folder really is once every junction and link on the way is followed; empty when
// the system cannot say (then the text checks alone decide).
std::wstring FinalPath(const std::wstring& dir) {
    std::wstring text = base::FinalPath(dir);
    // A folder that is really on a network share is no local install folder to compare.
    if (text.empty() || text.rfind(L"\\\\", 0) == 0)
        return {};
    return path::NormalizePath(text);
}

// The folder itself and each folder it lies in by its text, up to the drive root.
std::vector<std::wstring> SelfAndAncestors(const std::wstring& dir) {
    std::vector<std::wstring> chain;
    std::wstring current = dir;
    while (!current.empty()) {
        chain.push_back(current);
        if (current.size() <= 3)
            break;
        std::wstring parent = path::DirName(current);
        if (parent.size() == 2 && parent[1] == L':')
            parent += L'\\';
        current = parent;
    }
    return chain;
}

// The identity of the entry at `path` and, when it is a link, of what it points to: a plain
// folder is its own target, and each look-up costs a round trip to the volume's driver.
void AddIdentities(const std::wstring& path, std::vector<base::FileIdentity>& identities) {
    base::FileIdentity identity;
    if (base::GetFileIdentity(path, identity, base::LinkMode::kEntry))
        identities.push_back(identity);
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return;
    if (base::GetFileIdentity(path, identity, base::LinkMode::kTarget))
        identities.push_back(identity);
}

bool Contains(const std::vector<base::FileIdentity>& identities, const base::FileIdentity& id) {
    for (const base::FileIdentity& identity : identities) {
        if (identity == id)
            return true;
    }
    return false;
}

// The text checks can be walked past: a drive letter mapped onto a folder (`subst`, or a drive
// of Wine's dosdevices: "B:\windows" with B: mapped onto C:\) names the Windows folder in a text
// that compares equal to nothing protected, and the system's final path of a handle may answer
// with the same alias (Wine does). So the folder is judged by identity as well: the volume
// serial number and file index of the folder, of each folder it lies in, of every protected
// folder and of each folder holding one, every drive root included. Equal identities are the
// same folder on Windows and under Wine alike. A folder that does not exist yet is judged by the
// folders it would lie in.
InstallDirVerdict CheckIdentity(const std::wstring& dir, bool exists,
                                const std::vector<std::wstring>& protectedFolders) {
    base::FileIdentity self;
    if (exists && !base::GetFileIdentity(dir, self, base::LinkMode::kEntry))
        return InstallDirVerdict::kUnreadable;

    std::vector<base::FileIdentity> roots;
    std::set<std::wstring> rootPaths;
    // A removable drive without its medium must fail quietly, not ask the user for a disk.
    UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS);
    SetErrorMode(previousMode | SEM_FAILCRITICALERRORS);
    for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
        wchar_t root[] = {letter, L':', L'\\', 0};
        if (IsLocalDrive(letter)) {
            AddIdentities(root, roots);
            rootPaths.insert(root);
        }
    }
    SetErrorMode(previousMode);
    if (exists && Contains(roots, self))
        return InstallDirVerdict::kDriveRoot;

    std::wstring windows = WindowsFolder();
    std::vector<base::FileIdentity> windowsIds;
    if (!windows.empty())
        AddIdentities(windows, windowsIds);
    for (const std::wstring& folder : SelfAndAncestors(dir)) {
        std::vector<base::FileIdentity> ids;
        AddIdentities(folder, ids);
        for (const base::FileIdentity& id : ids) {
            if (Contains(windowsIds, id))
                return InstallDirVerdict::kWindowsFolder;
        }
    }

    if (!exists)
        return InstallDirVerdict::kSafe;
    // The protected folders share most of their ancestors (C:\, C:\Users, the profile): each
    // is looked up once, and the local drive roots, held above, not again.
    std::vector<base::FileIdentity> holders = roots;
    std::set<std::wstring> seen = rootPaths;
    for (const std::wstring& folder : protectedFolders) {
        for (const std::wstring& holder : SelfAndAncestors(folder)) {
            if (seen.insert(base::ToUpper(holder)).second)
                AddIdentities(holder, holders);
        }
    }
    if (Contains(holders, self))
        return InstallDirVerdict::kSystemFolder;
    return InstallDirVerdict::kSafe;
}

InstallDirVerdict CheckNormalized(const std::wstring& dir,
                                  const std::vector<std::wstring>& protectedFolders) {
    if (dir.size() <= 3)
        return InstallDirVerdict::kDriveRoot;
    std::wstring windows = WindowsFolder();
    if (!windows.empty() && path::IsSameOrBelow(dir, windows))
        return InstallDirVerdict::kWindowsFolder;
    for (const std::wstring& folder : protectedFolders) {
        // Equal to a protected folder, or one of its ancestors (C:\Users holds every profile).
        if (path::IsSameOrBelow(folder, dir))
            return InstallDirVerdict::kSystemFolder;
    }
    return InstallDirVerdict::kSafe;
}

}  // namespace

InstallDirVerdict CheckInstallDir(std::wstring_view dir) {
    if (dir.empty())
        return InstallDirVerdict::kEmpty;
    if (dir.size() >= MAX_PATH)
        return InstallDirVerdict::kTooLong;
    if (!base::IsPlainLocalAbsolute(dir) || !IsLocalDrive(dir[0]))
        return InstallDirVerdict::kNotLocalAbsolute;
    std::wstring normalized = path::NormalizePath(dir);
    if (normalized.empty())
        return InstallDirVerdict::kNotLocalAbsolute;
    // Looked up once for the checks below: each look-up asks the shell for every folder.
    std::vector<std::wstring> protectedFolders = ProtectedFolders();
    InstallDirVerdict verdict = CheckNormalized(normalized, protectedFolders);
    if (verdict != InstallDirVerdict::kSafe)
        return verdict;
    DWORD attributes = GetFileAttributesW(normalized.c_str());
    bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    // A junction named like the product's folder would hand its target to the sweep.
    if (exists && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return InstallDirVerdict::kReparsePoint;
    verdict = CheckIdentity(normalized, exists, protectedFolders);
    if (verdict != InstallDirVerdict::kSafe || !exists)
        return verdict;
    // A parent folder may still be a link: judge where the folder really is as well.
    std::wstring real = FinalPath(normalized);
    if (!real.empty() && !base::EqualsNoCase(real, normalized))
        return CheckNormalized(real, protectedFolders);
    return InstallDirVerdict::kSafe;
}

const wchar_t* InstallDirVerdictText(InstallDirVerdict verdict) {
    switch (verdict) {
        case InstallDirVerdict::kSafe:
            return L"safe";
        case InstallDirVerdict::kEmpty:
            return L"the install folder is empty";
        case InstallDirVerdict::kNotLocalAbsolute:
            return L"the install folder is not an absolute local path";
        case InstallDirVerdict::kTooLong:
            return L"the install folder path is too long";
        case InstallDirVerdict::kDriveRoot:
            return L"the install folder is a drive root";
        case InstallDirVerdict::kWindowsFolder:
            return L"the install folder is the Windows folder or below it";
        case InstallDirVerdict::kSystemFolder:
            return L"the install folder is a system or user folder, or contains one";
        case InstallDirVerdict::kReparsePoint:
            return L"the install folder is a junction or symbolic link";
        case InstallDirVerdict::kUnreadable:
            return L"the install folder cannot be examined";
    }
    return L"unknown";
}

}  // namespace engine
