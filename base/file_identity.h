// Which file or folder a path names, decided by the file system and not by the path's text.
//
// Two texts can name one folder in many ways: a drive letter mapped onto a folder (`subst`, or a
// drive of Wine's dosdevices), a junction or symbolic link on the way, an 8.3 name. And a link
// can look like a plain file: Wine shows a Unix symbolic link to a file as a plain file and
// follows it even when asked to open the link itself. What is safe to delete or write is decided
// here, once, from what an open handle says.
#pragma once

#include <windows.h>

#include <string>

namespace base {

// The volume serial number and file index of an open file or folder: equal identities are the
// same object, whatever the paths that reached it.
struct FileIdentity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;

    bool operator==(const FileIdentity&) const = default;
};

enum class LinkMode {
    kEntry,   // a link at the end of the path is not followed (where the system can tell one)
    kTarget,  // a link at the end is followed to what it points to
};

// The identity of what `path` names; false when it cannot be opened (GetLastError tells why).
// Opens for attributes only, shared with everyone, so a file held open by another program can
// still be examined.
bool GetFileIdentity(const std::wstring& path, FileIdentity& identity,
                     LinkMode mode = LinkMode::kEntry);

enum class EntryKind {
    kMissing,
    kPlain,    // a file or folder that is itself at `path`
    kLink,     // a junction or symbolic link, shown as one or found out (below)
    kUnknown,  // it exists but cannot be opened to be examined
};

// What stands at `path`. A link is an entry with the reparse-point attribute, or one whose open
// handle turns out to be some other object than "<its folder>\<its name>": the system followed a
// link it did not show (Wine's file links). Nothing may be written, truncated or deleted through
// a kLink path: the change would land in the target. `names` receives the number of names (hard
// links) of a plain file, when asked for.
EntryKind ExamineEntry(const std::wstring& path, DWORD* names = nullptr);

// Where `path` really is, as the system names an open handle of it (every link on the way
// followed, and with kTarget the one at the end too): without the "\\?\" prefix ("\\?\UNC\"
// becomes "\\") and without a trailing backslash. Empty when it cannot be opened or named.
std::wstring FinalPath(const std::wstring& path, LinkMode mode = LinkMode::kTarget);

// Opens the file at `path` itself for `access` (shared with everyone; a folder is not opened):
// the handle is the entry the folder lists under that name, never what a hidden link points to.
// INVALID_HANDLE_VALUE when it cannot be opened, or with ERROR_CANT_ACCESS_FILE when the system
// followed a link it did not show (Wine's file links), or ERROR_INVALID_NAME when the handle
// cannot be named. A link the system shows is opened as the link. One open and one query, where
// ExamineEntry and a later open take several: for removals of many files.
HANDLE OpenFileItself(const std::wstring& path, DWORD access);

inline bool IsLinkEntry(const std::wstring& path) {
    return ExamineEntry(path) == EntryKind::kLink;
}

}  // namespace base
