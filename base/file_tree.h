// Walking and removing folder trees, and the removal of single entries they are built from.
//
// Nothing here follows a junction or symbolic link: a link met while walking is an entry like a
// file, visited and never entered, and a removal removes the link itself, never what it points to
// (which may be the user's documents). File links count too, also where the system shows them as
// plain files (base/file_identity.h); a link that cannot be removed without touching its target
// is left in place and logged, never moved or scheduled.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>

namespace base {

// Attribute tests that treat INVALID_FILE_ATTRIBUTES as "no".
bool IsLink(DWORD attributes);  // a junction or symbolic link (a reparse point)
bool IsFolder(DWORD attributes);
// True when the path names nothing any more (not found, or its folder not found).
bool IsGone(const std::wstring& path);
// A link by its attributes, or a file link that shows as a plain file (Wine's Unix symbolic links
// to files look plain, and every delete or write through them lands in the target).
bool IsLinkAt(const std::wstring& path, DWORD attributes);

using EntryVisitor = std::function<void(const std::wstring& path, const WIN32_FIND_DATAW& data)>;
// Calls `visit` for each entry of `folder` matching `pattern` ("*"), except "." and "..", which
// are recognised by name: not every file system lists them, nor lists them first. One level only.
void ForEachEntry(const std::wstring& folder, const wchar_t* pattern, const EntryVisitor& visit);

// One entry met by WalkTree. `path` and `data` are valid during the call only.
struct TreeEntry {
    const std::wstring& path;
    const WIN32_FIND_DATAW& data;
    int depth;    // 0 for the entries of the walked folder itself
    bool link;    // a junction or symbolic link (see LinkCheck): never entered
    bool folder;  // a folder that is not a link: entered unless the visitor says otherwise
};

enum class WalkStep {
    kNext,  // go on; a folder entry is entered
    kSkip,  // go on without entering this folder
    kStop,  // end the whole walk now
};

enum class LinkCheck {
    // A link is what the listing marks as a reparse point: no system call per entry.
    kAttributes,
    // Each other entry is also opened and examined (base::IsLinkEntry), to catch the file links
    // Wine lists as plain files: one open per entry, for walks that decide what is safe.
    kExamine,
};

struct TreeWalk {
    const wchar_t* pattern = L"*";  // matched in every folder, not only the first
    LinkCheck links = LinkCheck::kAttributes;
    // Folders whose path is this long or longer are visited as entries but not entered (the
    // walked folder itself included: the walk then does nothing).
    size_t maxPath = static_cast<size_t>(-1);
    // Each entry, a folder before its contents. Unset: kNext for everything.
    std::function<WalkStep(const TreeEntry& entry)> visit;
    // Right before the entries of a folder are listed, and right after the last one was visited
    // (the walked folder too): the two come in pairs, innermost first on the way out. Not called
    // after a kStop.
    std::function<void(const std::wstring& folder)> enter;
    std::function<void(const std::wstring& folder)> leave;
};

// Walks `folder` depth first in the order the system lists it, following no link. False when the
// walk was stopped or the folder was not walked (empty or too long a path).
bool WalkTree(const std::wstring& folder, const TreeWalk& walk);

// Removes a junction or symbolic link itself, never its target. True when it is gone (or was
// never there); false, and the link stays, when the system will not open it as a link.
bool RemoveLink(const std::wstring& path);
// Deletes a file; when that fails (read-only, hidden or system), clears its attributes and
// deletes again. Only for a path known not to be a link: the attributes would be the target's.
bool DeleteFileMadeNormal(const std::wstring& path);
// Deletes a file through a handle of the file itself (base::OpenFileItself), made normal through
// that handle when it is read-only. False, and nothing touched, for a link the system shows as a
// plain file (its target would go), a folder, or a file that cannot be opened or deleted. The
// cheapest removal that is safe from hidden links: one open for the check and the deletion.
bool DeleteFileItself(const std::wstring& path);
// Deletes a file, or removes it as a link when it is one (also a file link shown as a plain file).
bool DeleteFileOrLink(const std::wstring& path);

struct TreeRemoval {
    const wchar_t* pattern = L"*";
    LinkCheck links = LinkCheck::kAttributes;
    size_t maxPath = static_cast<size_t>(-1);
    // Entries left alone: neither removed nor, for a folder, entered.
    std::function<bool(const TreeEntry& entry)> skip;
    // Removes a file or a link. Unset: RemoveLink for a link, DeleteFileOrLink for a file.
    std::function<bool(const TreeEntry& entry)> removeEntry;
    // Removes a folder once its entries were handled (the walked folder too). Unset:
    // RemoveDirectoryW.
    std::function<bool(const std::wstring& folder)> removeFolder;
    // After each file or link, with the outcome of its removal.
    std::function<void(const TreeEntry& entry, bool removed)> progress;
    // Stop at the first removal that fails; otherwise every other entry is still tried.
    bool stopOnError = false;
};

// Removes the entries below `folder` and then the folders, deepest first, the walked folder
// last. True when every removal succeeded.
bool RemoveTree(const std::wstring& folder, const TreeRemoval& removal);

// True when a link is anywhere below `folder` (examined entry by entry).
bool ContainsLink(const std::wstring& folder);

// MoveFileExW(path, null, MOVEFILE_DELAY_UNTIL_REBOOT).
bool ScheduleDeleteAtReboot(const std::wstring& path);
// Deletes a file (a read-only one too). When it stays, schedules it for deletion at the next
// start and logs "delete %s failed, error=%d"; false. A missing file counts as deleted.
bool DeleteOrSchedule(const std::wstring& path);
// Deletes a folder tree through the shell (silent, no confirmation, no error UI), after removing
// every link inside it. False only for an empty path.
bool ShellDeleteFolder(const std::wstring& path);
// Clears a folder: files with DeleteOrSchedule, sub-folders likewise, each then with
// ShellDeleteFolder. False for an empty or too long (260+) path.
bool PurgeFolder(const std::wstring& folder);
// Removes a folder and everything in it, read-only entries included. True only when everything
// went; false for a path shorter than "C:\x" or a missing one.
bool RemoveFolderRecursive(const std::wstring& folder);

}  // namespace base
