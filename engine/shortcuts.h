// The product's shortcuts: the desktop link of all users and of the current user, and the
// start-menu folder of all users; and the shell link that keep mode makes.
#pragma once

#include <string>

namespace engine {

inline constexpr wchar_t kShortcutFileName[] = L"Kesti\u58c1\u7eb8.lnk";
inline constexpr wchar_t kStartMenuFolderName[] = L"Kesti\u58c1\u7eb8";

// Deletes "Kesti壁纸.lnk" from the all-users desktop, then from the user's desktop; a link that
// cannot be deleted is scheduled for deletion at the next start.
void RemoveDesktopShortcuts();
// Removes the folder "Kesti壁纸" of the all-users programs folder and everything in it.
void RemoveStartMenuFolder();

// Saves a shell link at `link` that starts `target` (with `arguments` when not null) shown
// normally in the target's folder, with the icon `iconIndex` of the short form of `iconFile`
// (no icon when the index is negative). With `notify` the shell and the top-level windows are
// told that links and associations changed. False when the target does not exist or the link
// cannot be made or saved.
bool CreateShortcut(const std::wstring& target, const wchar_t* arguments, const std::wstring& link,
                    const std::wstring& iconFile, int iconIndex, bool notify);

}  // namespace engine
