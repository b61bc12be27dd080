// Keep mode (/K): the user keeps the product, and the uninstaller puts back what an earlier or
// interrupted uninstall may have taken away: the shortcuts, the entry in the list of installed
// programs, autorun in the product's config.set and the logon task of the desktop pendant.
#pragma once

#include <string>

namespace engine {

// The delay after the logon before the task starts the pendant.
inline constexpr int kPendantDelaySeconds = 60;
// The channel whose desktop shortcut carries the "Lite" name.
inline constexpr wchar_t kLiteChannel[] = L"paperLite";

// The names one brand of the product uses on the desktop, in the start menu and in the list of
// installed programs. Two brands exist on users' machines: this product and the maker's older
// wallpaper product.
struct BrandNames {
    const wchar_t* desktopLink;      // on the all-users desktop
    const wchar_t* startMenuFolder;  // below the all-users programs folder
    const wchar_t* programLink;      // in the start-menu folder, starts kestiwp.exe
    const wchar_t* uninstallLink;    // in the start-menu folder, starts Uninstall.exe
    int programIconIndex;            // of kestiwp.exe
    int uninstallIconIndex;          // of Uninstall.exe
    const wchar_t* displayName;      // the uninstall entry's DisplayName
    const wchar_t* displayIcon;      // below the install folder; null: an empty DisplayIcon
};

// The names of this product (isThisBrand) or of the older one; `pid` is the channel identifier.
const BrandNames& BrandNamesFor(bool isThisBrand, const std::wstring& pid);

class DesktopIntegration {
  public:
    // The product as its registry entry describes it: App Paths "path" (empty when absent) and
    // whether "ProductName" marks this brand.
    DesktopIntegration();
    DesktopIntegration(std::wstring installPath, bool isThisBrand);

    // Nothing when the install folder is unknown or gone. Otherwise removes the shortcuts and
    // start-menu folders of both brands (of all users and of the current user), makes the
    // brand's three shortcuts, and, when all three were made, writes its uninstall entry.
    void RestoreShortcutsAndEntry();
    // Switches autorun on in <install folder>\config.set and makes the logon task (or, where the
    // Task Scheduler cannot, the Run value) that starts kestipendant.exe. False, with nothing
    // written, when the install folder is unknown or gone.
    bool RestoreAutorun();

    const std::wstring& InstallPath() const { return installPath_; }
    bool IsThisBrand() const { return isThisBrand_; }

  private:
    void RemoveOldShortcuts();
    bool CreateBrandShortcuts(const BrandNames& names);
    void WriteUninstallEntry(const BrandNames& names);

    std::wstring installPath_;
    bool isThisBrand_ = false;
};

// Keep mode's work: RestoreShortcutsAndEntry, then RestoreAutorun, of the installed product.
void RestoreDesktopIntegration();

}  // namespace engine
