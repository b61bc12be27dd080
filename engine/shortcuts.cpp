#include "engine/shortcuts.h"

#include <shlobj.h>

#include "base/com_ptr.h"
#include "base/file_tree.h"
#include "base/path.h"

namespace engine {
namespace {

// The short (8.3) form of a path, or the path itself when the volume has none.
std::wstring ShortPath(const std::wstring& path) {
    wchar_t buffer[MAX_PATH] = {};
    DWORD length = GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return path;
    return std::wstring(buffer, length);
}

}  // namespace

bool CreateShortcut(const std::wstring& target, const wchar_t* arguments, const std::wstring& link,
                    const std::wstring& iconFile, int iconIndex, bool notify) {
    if (!path::FileExists(target))
        return false;
    base::ComPtr<IShellLinkW> shellLink;
    base::ComPtr<IPersistFile> file;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                __uuidof(IShellLinkW), shellLink.PutVoid())) ||
        FAILED(shellLink->QueryInterface(__uuidof(IPersistFile), file.PutVoid())))
        return false;
    shellLink->SetPath(target.c_str());
    if (arguments)
        shellLink->SetArguments(arguments);
    shellLink->SetShowCmd(SW_SHOW);
    if (iconIndex >= 0)
        shellLink->SetIconLocation(ShortPath(iconFile).c_str(), iconIndex);
    shellLink->SetWorkingDirectory(path::DirName(target).c_str());
    if (FAILED(file->Save(link.c_str(), TRUE)))
        return false;
    if (notify) {
        // Explorer and the start menu pick the new links up without waiting for a refresh.
        PostMessageW(HWND_BROADCAST, WM_WININICHANGE, 42, 0);
        SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_FLUSH, nullptr, nullptr);
    }
    return true;
}

void RemoveDesktopShortcuts() {
    for (int csidl : {CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_DESKTOPDIRECTORY}) {
        std::wstring folder = path::SpecialFolder(csidl);
        if (!folder.empty())
            base::DeleteOrSchedule(path::Join(folder, kShortcutFileName));
    }
}

void RemoveStartMenuFolder() {
    std::wstring programs = path::SpecialFolder(CSIDL_COMMON_PROGRAMS);
    if (programs.empty())
        return;
    std::wstring folder = path::Join(programs, kStartMenuFolderName);
    // PurgeFolder removes a link in place of the folder as a link, never what it points to.
    DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return;
    base::PurgeFolder(folder);
}

}  // namespace engine
