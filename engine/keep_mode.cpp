#include "engine/keep_mode.h"

#include <shlobj.h>

#include <vector>

#include "base/file_tree.h"
#include "base/log.h"
#include "base/path.h"
#include "base/reg_key.h"
#include "base/strings.h"
#include "engine/autorun.h"
#include "engine/shortcuts.h"
#include "engine/uninstall_registry.h"
#include "product/product_info.h"
#include "sysinfo/os_version.h"

namespace engine {
namespace {

// Kesti壁纸.lnk; Kesti壁纸\Kesti壁纸.lnk and 卸载Kesti壁纸.lnk; DisplayName Kesti壁纸.
constexpr BrandNames kThisBrand = {
    L"Kesti\u58c1\u7eb8.lnk",
    L"Kesti\u58c1\u7eb8",
    L"Kesti\u58c1\u7eb8.lnk",
    L"\u5378\u8f7dKesti\u58c1\u7eb8.lnk",
    1,
    0,
    L"Kesti\u58c1\u7eb8",
    L"Utils\\kestiwallpaper.ico",
};
// The same with the desktop link Kesti壁纸Lite.lnk.
constexpr BrandNames kThisBrandLite = {
    L"Kesti\u58c1\u7eb8Lite.lnk",
    L"Kesti\u58c1\u7eb8",
    L"Kesti\u58c1\u7eb8.lnk",
    L"\u5378\u8f7dKesti\u58c1\u7eb8.lnk",
    1,
    0,
    L"Kesti\u58c1\u7eb8",
    L"Utils\\kestiwallpaper.ico",
};
// Zem壁纸.lnk; Zem安全中心\Zem壁纸\Zem壁纸.lnk and 卸载Zem壁纸.lnk; DisplayName Zem壁纸.
constexpr BrandNames kOlderBrand = {
    L"Zem\u58c1\u7eb8.lnk",
    L"Zem\u5b89\u5168\u4e2d\u5fc3\\Zem\u58c1\u7eb8",
    L"Zem\u58c1\u7eb8.lnk",
    L"\u5378\u8f7dZem\u58c1\u7eb8.lnk",
    0,
    0,
    L"Zem\u58c1\u7eb8",
    nullptr,
};
// The older product's start-menu folder lives in a folder of the maker's that goes when empty.
constexpr wchar_t kOlderMakerFolder[] = L"Zem\u5b89\u5168\u4e2d\u5fc3";

// A desktop link of either brand, which keep mode replaces by the current brand's.
constexpr const wchar_t* kAnyDesktopLink[] = {kOlderBrand.desktopLink, kThisBrand.desktopLink,
                                              kThisBrandLite.desktopLink};
// The start-menu folders of both brands.
constexpr const wchar_t* kAnyStartMenuFolder[] = {kThisBrand.startMenuFolder,
                                                  kOlderBrand.startMenuFolder};

// True when the folders of `relative` below `root` exist and none of them is a link (a junction
// or symbolic link); with `lastMayBeLink` the last one may be a link. Keep mode clears these
// start-menu folders and writes links into them, and a link on the way would make that someone
// else's folder.
bool ReachableWithoutLinks(const std::wstring& root, const std::wstring& relative,
                           bool lastMayBeLink) {
    std::wstring current = root;
    size_t start = 0;
    while (start < relative.size()) {
        size_t end = relative.find(L'\\', start);
        if (end == std::wstring::npos)
            end = relative.size();
        current = path::Join(current, relative.substr(start, end - start));
        DWORD attributes = GetFileAttributesW(current.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !base::IsFolder(attributes))
            return false;
        if (base::IsLink(attributes) && !(lastMayBeLink && end == relative.size()))
            return false;
        start = end + 1;
    }
    return true;
}

// A string of the file's version resource (the first translation that has it); empty when none.
std::wstring VersionString(const std::wstring& file, const wchar_t* name) {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
    if (size == 0)
        return L"";
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data()))
        return L"";
    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* translations = nullptr;
    UINT bytes = 0;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translations), &bytes) ||
        !translations)
        return L"";
    for (UINT i = 0; i < bytes / sizeof(Translation); ++i) {
        std::wstring key = base::Format(128, L"\\StringFileInfo\\%04x%04x\\%s",
                                        translations[i].language, translations[i].codePage, name);
        wchar_t* value = nullptr;
        UINT chars = 0;
        if (VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &chars) &&
            value && chars > 0)
            return base::Trim(std::wstring(value, wcsnlen(value, chars)));
    }
    return L"";
}

}  // namespace

const BrandNames& BrandNamesFor(bool isThisBrand, const std::wstring& pid) {
    if (!isThisBrand)
        return kOlderBrand;
    return base::EqualsNoCase(pid, kLiteChannel) ? kThisBrandLite : kThisBrand;
}

DesktopIntegration::DesktopIntegration() {
    if (!GetInstallDir(installPath_))
        installPath_.clear();
    isThisBrand_ = IsKestiWallpaper();
}

DesktopIntegration::DesktopIntegration(std::wstring installPath, bool isThisBrand)
    : installPath_(std::move(installPath)), isThisBrand_(isThisBrand) {}

void DesktopIntegration::RestoreShortcutsAndEntry() {
    if (installPath_.empty() || !path::DirExists(installPath_)) {
        Log(L"keep mode: no install folder, shortcuts and uninstall entry not restored");
        return;
    }
    RemoveOldShortcuts();
    const BrandNames& names = BrandNamesFor(isThisBrand_, GetPid());
    if (!CreateBrandShortcuts(names))
        return;
    WriteUninstallEntry(names);
}

void DesktopIntegration::RemoveOldShortcuts() {
    for (int csidl : {CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_DESKTOPDIRECTORY}) {
        std::wstring desktop = path::SpecialFolder(csidl);
        if (desktop.empty())
            continue;
        for (const wchar_t* link : kAnyDesktopLink) {
            std::wstring linkPath = path::Join(desktop, link);
            if (path::Exists(linkPath))
                base::DeleteOrSchedule(linkPath);
        }
    }
    for (int csidl : {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS}) {
        std::wstring programs = path::SpecialFolder(csidl);
        if (programs.empty())
            continue;
        // A start-menu folder that is itself a link goes as a link (PurgeFolder never follows
        // one); a folder reached through a link is not the product's and stays.
        for (const wchar_t* folder : kAnyStartMenuFolder) {
            if (ReachableWithoutLinks(programs, folder, true))
                base::PurgeFolder(path::Join(programs, folder));
        }
        // Only when empty: the maker's other programs keep their links there.
        if (ReachableWithoutLinks(programs, kOlderMakerFolder, false))
            RemoveDirectoryW(path::Join(programs, kOlderMakerFolder).c_str());
    }
}

bool DesktopIntegration::CreateBrandShortcuts(const BrandNames& names) {
    std::wstring desktop = path::SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY);
    std::wstring programs = path::SpecialFolder(CSIDL_COMMON_PROGRAMS);
    if (desktop.empty() || programs.empty())
        return false;
    std::wstring menuFolder = path::Join(programs, names.startMenuFolder);
    if (!path::DirExists(menuFolder))
        SHCreateDirectoryExW(nullptr, menuFolder.c_str(), nullptr);
    if (!ReachableWithoutLinks(programs, names.startMenuFolder, false)) {
        Log(L"keep mode: start menu folder %s is missing or a link", menuFolder.c_str());
        return false;
    }

    std::wstring program = path::Join(installPath_, product::kMainExecutable);
    std::wstring uninstaller = path::Join(installPath_, product::kUninstaller);
    struct Link {
        std::wstring target;
        std::wstring link;
        int iconIndex;
    } links[] = {
        {program, path::Join(desktop, names.desktopLink), names.programIconIndex},
        {program, path::Join(menuFolder, names.programLink), names.programIconIndex},
        {uninstaller, path::Join(menuFolder, names.uninstallLink), names.uninstallIconIndex},
    };
    for (const Link& link : links) {
        // The shell hears once, after the last link.
        bool notify = &link == &links[2];
        if (!CreateShortcut(link.target, nullptr, link.link, link.target, link.iconIndex, notify)) {
            Log(L"keep mode: create shortcut %s failed", link.link.c_str());
            return false;
        }
    }
    return true;
}

// The entry Windows lists the product under. Its DisplayName and Publisher are what make the
// list show it at all: an entry without a DisplayName is hidden, so keep mode writes the brand's
// name and the publisher from the product's own version information.
void DesktopIntegration::WriteUninstallEntry(const BrandNames& names) {
    base::RegKey key;
    if (!key.Create(HKEY_LOCAL_MACHINE, kUninstallKey, KEY_SET_VALUE, base::RegView::k32)) {
        Log(L"keep mode: open uninstall registry failed, error = %lu", GetLastError());
        return;
    }
    std::wstring program = path::Join(installPath_, product::kMainExecutable);
    std::wstring version;
    if (!os_version::GetFileVersionTextFrom(program, true, version))
        version.clear();
    struct Value {
        const wchar_t* name;
        std::wstring data;
    } values[] = {
        {L"DisplayIcon", names.displayIcon ? path::Join(installPath_, names.displayIcon) : L""},
        {L"DisplayName", names.displayName},
        {L"DisplayVersion", version},
        {L"InstallLocation", installPath_},
        {L"Publisher", VersionString(program, L"CompanyName")},
        {L"UninstallString", path::Join(installPath_, product::kUninstaller)},
        {L"URLInfoAbout", L""},
    };
    // Stored without the terminating zero, as the product's installer stores them.
    for (const Value& value : values)
        key.SetString(value.name, value.data, false);
    Log(L"keep mode: uninstall registry written for %s", installPath_.c_str());
}

bool DesktopIntegration::RestoreAutorun() {
    // Without the product's folder there is no settings file to switch and no program to start:
    // a settings file or a task made from an empty folder would land at the drive root.
    if (installPath_.empty() || !path::DirExists(installPath_)) {
        Log(L"keep mode: no install folder, autorun not restored");
        return false;
    }
    std::wstring settings = path::Join(installPath_, product::kSettingsFile);
    SwitchAutorun(settings, true);

    std::wstring pendant = path::Join(installPath_, product::kPendantProgram);
    AutorunSetting setting;
    setting.enable = true;
    setting.path = pendant.c_str();
    setting.delaySeconds = kPendantDelaySeconds;
    return Autorun().SetAutorun(setting);
}

void RestoreDesktopIntegration() {
    DesktopIntegration integration;
    Log(L"keep mode: restore the desktop integration of %s",
        integration.InstallPath().empty() ? L"(no install folder)"
                                          : integration.InstallPath().c_str());
    integration.RestoreShortcutsAndEntry();
    integration.RestoreAutorun();
}

}  // namespace engine
