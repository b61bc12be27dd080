#include "base/file_tree.h"

#include <shellapi.h>

#include "base/file_identity.h"
#include "base/handle.h"
#include "base/log.h"
#include "base/path.h"

namespace base {

namespace {

constexpr size_t kMaxPurgePath = MAX_PATH;  // 260 characters and more are left alone

bool IsDots(const wchar_t* name) {
    return (name[0] == L'.' && name[1] == 0) ||
           (name[0] == L'.' && name[1] == L'.' && name[2] == 0);
}

// The first entry of a listing. Basic information (no 8.3 names, which nothing here reads)
// fetched in large batches: a sweep walks every file of the install.
HANDLE FindFirst(const std::wstring& search, WIN32_FIND_DATAW& data) {
    HANDLE first = FindFirstFileExW(search.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                    nullptr, FIND_FIRST_EX_LARGE_FETCH);
    // Systems before Windows 7 know neither option.
    if (first == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER)
        first = FindFirstFileW(search.c_str(), &data);
    return first;
}

// One folder of WalkTree; false once the walk is stopped.
bool WalkFolder(const std::wstring& folder, int depth, const TreeWalk& walk) {
    if (walk.enter)
        walk.enter(folder);
    {
        WIN32_FIND_DATAW data;
        FindHandle find(FindFirst(path::Join(folder, walk.pattern), data));
        if (find.IsValid()) {
            // One buffer for every entry's path: the folder part stays, the name is replaced.
            std::wstring entry = path::Join(folder, L"");
            const size_t prefix = entry.size();
            do {
                if (IsDots(data.cFileName))
                    continue;
                entry.resize(prefix);
                entry.append(data.cFileName);
                bool link = IsLink(data.dwFileAttributes) ||
                            (walk.links == LinkCheck::kExamine && IsLinkEntry(entry));
                TreeEntry item{entry, data, depth, link, !link && IsFolder(data.dwFileAttributes)};
                WalkStep step = walk.visit ? walk.visit(item) : WalkStep::kNext;
                if (step == WalkStep::kStop)
                    return false;
                if (step == WalkStep::kNext && item.folder && entry.size() < walk.maxPath &&
                    !WalkFolder(entry, depth + 1, walk))
                    return false;
            } while (FindNextFileW(find.Get(), &data));
        }
        // The listing is closed before `leave`, which may remove the folder: an open search
        // handle would keep it.
    }
    if (walk.leave)
        walk.leave(folder);
    return true;
}

// Removes every link below `folder` without entering any. True when none is left, so that a
// walker that does follow links (the shell's delete) may be let loose on the tree.
bool UnlinkAllBelow(const std::wstring& folder) {
    bool clean = true;
    TreeWalk walk;
    walk.links = LinkCheck::kExamine;
    walk.visit = [&](const TreeEntry& entry) {
        if (entry.link && !RemoveLink(entry.path)) {
            Log(L"cannot remove link %s, error=%d", entry.path.c_str(), GetLastError());
            clean = false;
        }
        return WalkStep::kNext;
    };
    WalkTree(folder, walk);
    return clean;
}

// The fallback of ShellDeleteFolder when a link could not be removed: delete what can be
// deleted and leave the link, and so its target, alone.
void DeleteTreeWithoutLinks(const std::wstring& folder) {
    TreeRemoval removal;
    removal.links = LinkCheck::kExamine;
    removal.skip = [](const TreeEntry& entry) { return entry.link; };
    RemoveTree(folder, removal);
}

// RemoveDirectoryW, after clearing the read-only attribute that would refuse it.
bool RemoveFolderMadeWritable(const std::wstring& folder) {
    DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(folder.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    return RemoveDirectoryW(folder.c_str()) != 0;
}

}  // namespace

bool IsLink(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool IsFolder(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsGone(const std::wstring& path) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool IsLinkAt(const std::wstring& path, DWORD attributes) {
    return IsLink(attributes) || IsLinkEntry(path);
}

void ForEachEntry(const std::wstring& folder, const wchar_t* pattern, const EntryVisitor& visit) {
    TreeWalk walk;
    walk.pattern = pattern;
    walk.visit = [&](const TreeEntry& entry) {
        visit(entry.path, entry.data);
        return WalkStep::kSkip;
    };
    WalkTree(folder, walk);
}

bool WalkTree(const std::wstring& folder, const TreeWalk& walk) {
    if (folder.empty() || folder.size() >= walk.maxPath)
        return false;
    return WalkFolder(folder, 0, walk);
}

// The link is opened as a link and deleted through that handle; when the system hands back the
// target instead (the handle shows no reparse point, as Wine does for a Unix symbolic link)
// nothing is deleted: a plain RemoveDirectoryW there would remove an empty target folder, and the
// link staying behind is the lesser harm.
bool RemoveLink(const std::wstring& path) {
    UniqueHandle link(
        CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!link)
        return IsGone(path);
    FILE_ATTRIBUTE_TAG_INFO tag = {};
    if (!GetFileInformationByHandleEx(link.Get(), FileAttributeTagInfo, &tag, sizeof(tag)) ||
        !(tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        Log(L"cannot open link %s as a link, left in place", path.c_str());
        SetLastError(ERROR_CANT_ACCESS_FILE);
        return false;
    }
    FILE_DISPOSITION_INFO disposition = {TRUE};
    if (!SetFileInformationByHandle(link.Get(), FileDispositionInfo, &disposition,
                                    sizeof(disposition)))
        return false;
    // The deletion happens when the last handle closes; only then can it be checked.
    link.Reset();
    return IsGone(path);
}

bool DeleteFileMadeNormal(const std::wstring& path) {
    if (DeleteFileW(path.c_str()))
        return true;
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileW(path.c_str()) != 0;
}

bool DeleteFileItself(const std::wstring& path) {
    UniqueHandle file(OpenFileItself(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES));
    if (!file)
        return false;
    FILE_DISPOSITION_INFO disposition = {TRUE};
    if (SetFileInformationByHandle(file.Get(), FileDispositionInfo, &disposition,
                                   sizeof(disposition)))
        return true;  // gone when the handle closes
    // A read-only file refuses. Made normal through the same handle, which is the file itself and
    // no link's target, it goes; other attributes do not stand in the way and stay.
    FILE_BASIC_INFO basic = {};
    if (!GetFileInformationByHandleEx(file.Get(), FileBasicInfo, &basic, sizeof(basic)) ||
        !(basic.FileAttributes & FILE_ATTRIBUTE_READONLY))
        return false;
    FILE_BASIC_INFO normal = {};  // times of zero are left as they are
    normal.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(file.Get(), FileBasicInfo, &normal, sizeof(normal)) &&
           SetFileInformationByHandle(file.Get(), FileDispositionInfo, &disposition,
                                      sizeof(disposition));
}

// Made normal only when a plain delete failed, and never through a link: a file link (which Wine
// shows as a plain file) is removed as a link, so its target's attributes are never touched.
bool DeleteFileOrLink(const std::wstring& path) {
    if (DeleteFileItself(path))
        return true;
    if (IsLinkEntry(path))
        return RemoveLink(path);
    return DeleteFileMadeNormal(path);
}

bool RemoveTree(const std::wstring& folder, const TreeRemoval& removal) {
    bool all = true;
    TreeWalk walk;
    walk.pattern = removal.pattern;
    walk.links = removal.links;
    walk.maxPath = removal.maxPath;
    walk.visit = [&](const TreeEntry& entry) {
        if (removal.skip && removal.skip(entry))
            return WalkStep::kSkip;
        if (entry.folder)
            return WalkStep::kNext;
        bool removed;
        if (removal.removeEntry)
            removed = removal.removeEntry(entry);
        else if (entry.link)
            removed = RemoveLink(entry.path);
        else if (removal.links == LinkCheck::kExamine)
            removed = DeleteFileMadeNormal(entry.path);  // examined already: not a link
        else
            removed = DeleteFileOrLink(entry.path);
        if (removal.progress)
            removal.progress(entry, removed);
        all = all && removed;
        return !removed && removal.stopOnError ? WalkStep::kStop : WalkStep::kNext;
    };
    walk.leave = [&](const std::wstring& dir) {
        bool removed =
            removal.removeFolder ? removal.removeFolder(dir) : RemoveDirectoryW(dir.c_str()) != 0;
        all = all && removed;
    };
    return WalkTree(folder, walk) && all;
}

bool ContainsLink(const std::wstring& folder) {
    bool found = false;
    TreeWalk walk;
    walk.links = LinkCheck::kExamine;
    walk.visit = [&](const TreeEntry& entry) {
        found = entry.link;
        return found ? WalkStep::kStop : WalkStep::kNext;
    };
    WalkTree(folder, walk);
    return found;
}

bool ScheduleDeleteAtReboot(const std::wstring& path) {
    return !path.empty() && MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

bool DeleteOrSchedule(const std::wstring& path) {
    if (path.empty())
        return false;
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    // A link that cannot be removed as a link is left alone: every fallback below (attributes,
    // the pending deletion) would reach its target.
    if (IsLinkAt(path, attributes))
        return RemoveLink(path);
    if (DeleteFileMadeNormal(path))
        return true;
    DWORD error = GetLastError();
    ScheduleDeleteAtReboot(path);
    Log(L"delete %s failed, error=%d", path.c_str(), static_cast<int>(error));
    return false;
}

bool ShellDeleteFolder(const std::wstring& path) {
    if (path.empty())
        return false;
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    if (IsLink(attributes)) {
        RemoveLink(path);
        return true;
    }
    // The shell's delete descends into junctions and links and would empty their targets. Every
    // link goes first; if one cannot go, the shell is not used at all.
    if (IsFolder(attributes) && !UnlinkAllBelow(path)) {
        DeleteTreeWithoutLinks(path);
        return true;
    }
    constexpr size_t kMaxSource = 4096;
    if (path.size() >= kMaxSource - 1)
        return true;
    std::wstring source = path;
    source.push_back(L'\0');  // the list ends with a second terminator
    SHFILEOPSTRUCTW operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = source.c_str();
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;
    SHFileOperationW(&operation);
    return true;
}

bool PurgeFolder(const std::wstring& folder) {
    if (folder.empty() || folder.size() >= kMaxPurgePath)
        return false;
    if (IsLink(GetFileAttributesW(folder.c_str()))) {
        RemoveLink(folder);
        return true;
    }
    TreeRemoval removal;
    removal.maxPath = kMaxPurgePath;
    removal.removeEntry = [](const TreeEntry& entry) {
        return entry.link ? RemoveLink(entry.path) : DeleteOrSchedule(entry.path);
    };
    // What is left in a folder (a locked file, scheduled by now) keeps it; the shell's delete is
    // tried anyway, as it takes what the walk could not list.
    removal.removeFolder = [](const std::wstring& dir) {
        DWORD attributes = GetFileAttributesW(dir.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            SetFileAttributesW(dir.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
        return ShellDeleteFolder(dir);
    };
    RemoveTree(folder, removal);
    return true;
}

bool RemoveFolderRecursive(const std::wstring& folder) {
    if (folder.size() < 4)
        return false;
    DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (IsLink(attributes))
        return RemoveLink(folder);
    TreeRemoval removal;
    removal.removeFolder = &RemoveFolderMadeWritable;
    return RemoveTree(folder, removal);
}

}  // namespace base
