// Safety rules for the folder the uninstaller clears. The folder comes from a registry value
// that any elevated program could have written, and the uninstaller runs elevated: it must never
// treat a system or user folder as the product's.
#pragma once

#include <string>
#include <string_view>

namespace engine {

enum class InstallDirVerdict {
    kSafe,
    kEmpty,
    kNotLocalAbsolute,  // relative, UNC, device path, "." or ".." parts, network drive
    kTooLong,
    kDriveRoot,
    kWindowsFolder,  // the Windows folder or anything below it
    kSystemFolder,   // a Program Files root, the profile, a known folder, the temporary folder,
                     // or a folder that contains one of them
    kReparsePoint,   // the folder itself is a junction or symbolic link
    kUnreadable,     // the folder exists but cannot be opened to learn which folder it is
};

// Decides whether `dir` may be cleared as an install folder, by its text and by identity: which
// folder it is on the disk, and which folders it lies in, however the text reaches them. A
// missing folder is judged by its text and the folders it would lie in (there is nothing to
// delete in it anyway).
InstallDirVerdict CheckInstallDir(std::wstring_view dir);
// English text for the log.
const wchar_t* InstallDirVerdictText(InstallDirVerdict verdict);

}  // namespace engine
