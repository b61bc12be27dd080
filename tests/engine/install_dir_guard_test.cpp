#include <gtest/gtest.h>

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "base/path.h"
#include "base/strings.h"
#include "engine/install_dir_guard.h"
#include "tests/support/junction.h"
#include "tests/support/temp_folder.h"

using engine::InstallDirVerdict;

namespace {

std::wstring Downloads() {
    PWSTR text = nullptr;
    std::wstring result;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &text)))
        result = text;
    CoTaskMemFree(text);
    return result;
}

std::wstring WindowsFolder() {
    wchar_t buffer[MAX_PATH] = {};
    GetWindowsDirectoryW(buffer, MAX_PATH);
    return buffer;
}

}  // namespace

TEST(InstallDirGuard, RefusesFoldersThatAreNotPlainlyTheProducts) {
    std::wstring windows = WindowsFolder();
    std::wstring drive = windows.substr(0, 3);
    std::wstring profile = path::SpecialFolder(CSIDL_PROFILE);
    struct Case {
        std::wstring dir;
        InstallDirVerdict verdict;
    } cases[] = {
        {L"", InstallDirVerdict::kEmpty},
        {L"Apps\\Wp", InstallDirVerdict::kNotLocalAbsolute},
        {L"\\Apps\\Wp", InstallDirVerdict::kNotLocalAbsolute},
        {L"\\\\server\\share\\Wp", InstallDirVerdict::kNotLocalAbsolute},
        {L"\\\\?\\C:\\Apps\\Wp", InstallDirVerdict::kNotLocalAbsolute},
        {L"C:", InstallDirVerdict::kNotLocalAbsolute},
        {L"C:Apps", InstallDirVerdict::kNotLocalAbsolute},
        {drive + L"Apps\\..\\Windows", InstallDirVerdict::kNotLocalAbsolute},
        {drive + L"Apps\\.\\Wp", InstallDirVerdict::kNotLocalAbsolute},
        {drive + L"Apps\\Wp*", InstallDirVerdict::kNotLocalAbsolute},
        {drive + L"Apps\\Wp:stream", InstallDirVerdict::kNotLocalAbsolute},
        {path::SpecialFolder(CSIDL_PROGRAM_FILES) + L" ", InstallDirVerdict::kNotLocalAbsolute},
        {path::SpecialFolder(CSIDL_PROGRAM_FILES) + L".", InstallDirVerdict::kNotLocalAbsolute},
        {drive + L"Apps. \\Wp", InstallDirVerdict::kNotLocalAbsolute},
        {drive + std::wstring(300, L'a'), InstallDirVerdict::kTooLong},
        {drive, InstallDirVerdict::kDriveRoot},
        {drive.substr(0, 2) + L"\\\\", InstallDirVerdict::kNotLocalAbsolute},
        {windows, InstallDirVerdict::kWindowsFolder},
        {windows + L"\\", InstallDirVerdict::kWindowsFolder},
        {path::Join(windows, L"System32"), InstallDirVerdict::kWindowsFolder},
        {path::Join(windows, L"Kesti"), InstallDirVerdict::kWindowsFolder},
        {path::SpecialFolder(CSIDL_PROGRAM_FILES), InstallDirVerdict::kSystemFolder},
        {path::SpecialFolder(CSIDL_PROGRAM_FILES_COMMON), InstallDirVerdict::kSystemFolder},
        {profile, InstallDirVerdict::kSystemFolder},
        {path::DirName(profile), InstallDirVerdict::kSystemFolder},  // holds every profile
        {path::SpecialFolder(CSIDL_DESKTOPDIRECTORY), InstallDirVerdict::kSystemFolder},
        {path::SpecialFolder(CSIDL_PERSONAL), InstallDirVerdict::kSystemFolder},
        {Downloads(), InstallDirVerdict::kSystemFolder},
        {path::SpecialFolder(CSIDL_APPDATA), InstallDirVerdict::kSystemFolder},
        {path::SpecialFolder(CSIDL_LOCAL_APPDATA), InstallDirVerdict::kSystemFolder},
        {path::SpecialFolder(CSIDL_COMMON_APPDATA), InstallDirVerdict::kSystemFolder},
        {path::TempDir(), InstallDirVerdict::kSystemFolder},
        {path::Join(path::SpecialFolder(CSIDL_PROGRAM_FILES), L"Kesti"), InstallDirVerdict::kSafe},
        {path::Join(path::SpecialFolder(CSIDL_APPDATA), L"Kesti"), InstallDirVerdict::kSafe},
        {path::Join(path::TempDir(), L"Kesti"), InstallDirVerdict::kSafe},
        {drive + L"Apps\\Wp", InstallDirVerdict::kSafe},
        {drive + L"Apps\\Wp\\", InstallDirVerdict::kSafe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(base::ToUtf8(c.dir));
        EXPECT_EQ(engine::CheckInstallDir(c.dir), c.verdict);
    }
}

TEST(InstallDirGuard, ShortNamesAreJudgedByTheFolderTheyName) {
    wchar_t shortName[MAX_PATH] = {};
    std::wstring programFiles = path::SpecialFolder(CSIDL_PROGRAM_FILES);
    DWORD length = GetShortPathNameW(programFiles.c_str(), shortName, MAX_PATH);
    if (length == 0 || programFiles == shortName)
        GTEST_SKIP() << "no 8.3 name for Program Files here";
    EXPECT_EQ(engine::CheckInstallDir(shortName), InstallDirVerdict::kSystemFolder);
}

TEST(InstallDirGuard, RefusesAJunctionAsTheInstallFolder) {
    test_support::TempFolder folder;
    std::wstring target = folder.Dir(L"target");
    std::wstring link = path::Join(folder.Path(), L"link");
    if (!test_support::MakeJunction(link, target))
        GTEST_SKIP() << "this system cannot make junctions";
    EXPECT_EQ(engine::CheckInstallDir(link), InstallDirVerdict::kReparsePoint);
    EXPECT_EQ(engine::CheckInstallDir(target), InstallDirVerdict::kSafe);
}

TEST(InstallDirGuard, BelowMeansOnAPathBoundary) {
    struct Case {
        const wchar_t* path;
        const wchar_t* dir;
        bool sameOrBelow;
        bool below;
    } cases[] = {
        {L"C:\\Apps\\Wp\\x.exe", L"C:\\Apps\\Wp", true, true},
        {L"c:\\apps\\wp\\X.EXE", L"C:\\Apps\\Wp", true, true},
        {L"C:\\Apps\\Wp\\x.exe", L"C:\\Apps\\Wp\\", true, true},
        {L"C:\\Apps\\WpOld\\x.exe", L"C:\\Apps\\Wp", false, false},
        {L"C:\\Apps\\Wp", L"C:\\Apps\\Wp", true, false},
        {L"C:\\Apps\\Wp\\", L"C:\\Apps\\Wp", true, false},
        {L"C:\\Apps", L"C:\\Apps\\Wp", false, false},
        {L"C:\\x.exe", L"C:\\", true, true},
        {L"D:\\Apps\\Wp\\x.exe", L"C:\\Apps\\Wp", false, false},
        {L"C:\\Apps\\Wp\\x.exe", L"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(base::ToUtf8(c.path));
        EXPECT_EQ(path::IsSameOrBelow(c.path, c.dir), c.sameOrBelow);
        EXPECT_EQ(path::IsBelow(c.path, c.dir), c.below);
    }
}

namespace {

// `folder` named through another drive letter, as `subst` maps one onto a folder. On Windows a
// free letter is mapped onto it for the life of the object; under Wine (whose DefineDosDeviceW
// makes no usable drive) the drive Z:, which Wine maps onto the Unix root, names every folder of
// the prefix through its Unix path.
class DriveAlias {
  public:
    DriveAlias(const std::wstring& folder) {
        for (wchar_t letter = L'Z'; letter >= L'G' && root_.empty(); --letter) {
            wchar_t device[] = {letter, L':', 0};
            wchar_t target[MAX_PATH] = {};
            if (QueryDosDeviceW(device, target, MAX_PATH))
                continue;
            if (!DefineDosDeviceW(0, device, folder.c_str()))
                continue;
            std::wstring root = std::wstring(device) + L"\\";
            if (path::DirExists(root)) {
                root_ = device;
                defined_ = true;
            } else {
                DefineDosDeviceW(DDD_REMOVE_DEFINITION, device, nullptr);
            }
        }
        if (root_.empty())
            wineBase_ = WineUnixPath(folder);
        base_ = folder;
    }
    ~DriveAlias() {
        if (defined_)
            DefineDosDeviceW(DDD_REMOVE_DEFINITION, root_.c_str(), nullptr);
    }
    DriveAlias(const DriveAlias&) = delete;
    DriveAlias& operator=(const DriveAlias&) = delete;

    bool Usable() const { return !root_.empty() || !wineBase_.empty(); }
    // The alias of `base\relative` ("" for the folder itself).
    std::wstring Of(const std::wstring& relative) const {
        std::wstring top = defined_ ? root_ + L"\\" : wineBase_;
        return relative.empty() ? path::StripTrailingSlash(top) : path::Join(top, relative);
    }

  private:
    // "Z:\<unix path>" of a folder, from Wine's own export; empty elsewhere.
    static std::wstring WineUnixPath(const std::wstring& folder) {
        using Fn = char*(CDECL*)(const wchar_t*);
        FARPROC proc = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
        auto toUnix = reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
        if (!toUnix)
            return {};
        char* unixPath = toUnix(folder.c_str());
        if (!unixPath)
            return {};
        std::string text = unixPath;
        HeapFree(GetProcessHeap(), 0, unixPath);
        // Wine names the drive by its dosdevices link ("<prefix>/dosdevices/c:/..."), whose
        // colon no plain path may hold; a prefix's C: is its folder drive_c.
        size_t drive = text.find("/dosdevices/c:/");
        if (drive != std::string::npos)
            text.replace(drive, 15, "/drive_c/");
        std::wstring alias = L"Z:";
        for (char c : text)
            alias += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
        return path::DirExists(alias) ? alias : std::wstring();
    }

    std::wstring root_;
    std::wstring wineBase_;
    std::wstring base_;
    bool defined_ = false;
};

}  // namespace

// "P:\Documents" with P: mapped onto the profile, "B:\windows" with B: mapped onto C:\: the
// text names no protected folder, the folder it reaches is one.
TEST(InstallDirGuard, ADriveLetterMappedOntoAProtectedFolderIsJudgedByTheFolderItNames) {
    std::wstring windows = WindowsFolder();
    std::wstring drive = windows.substr(0, 3);
    std::wstring profile = path::SpecialFolder(CSIDL_PROFILE);
    test_support::TempFolder folder;
    std::wstring product = folder.Dir(L"Kesti");
    DriveAlias onDrive(drive);
    DriveAlias onProfile(profile);
    if (!onDrive.Usable() || !onProfile.Usable())
        GTEST_SKIP() << "no second name for a folder on this system";
    std::wstring productAlias = onDrive.Of(product.substr(3));
    if (engine::CheckInstallDir(productAlias) != InstallDirVerdict::kSafe)
        GTEST_SKIP() << "the mapped drive is not taken for a local one here";
    std::wstring documents = path::SpecialFolder(CSIDL_PERSONAL);
    struct Case {
        std::wstring dir;
        InstallDirVerdict verdict;
    } cases[] = {
        {onProfile.Of(documents.substr(profile.size() + 1)), InstallDirVerdict::kSystemFolder},
        {onProfile.Of(L""), InstallDirVerdict::kSystemFolder},
        {onDrive.Of(windows.substr(3)), InstallDirVerdict::kWindowsFolder},
        {onDrive.Of(path::Join(windows.substr(3), L"Kesti")), InstallDirVerdict::kWindowsFolder},
        {onDrive.Of(path::SpecialFolder(CSIDL_PROGRAM_FILES).substr(3)),
         InstallDirVerdict::kSystemFolder},
        {onDrive.Of(profile.substr(3)), InstallDirVerdict::kSystemFolder},
        {onDrive.Of(path::DirName(profile).substr(3)), InstallDirVerdict::kSystemFolder},
        {onDrive.Of(path::TempDir().substr(3)), InstallDirVerdict::kSystemFolder},
        {productAlias, InstallDirVerdict::kSafe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(base::ToUtf8(c.dir));
        EXPECT_EQ(engine::CheckInstallDir(c.dir), c.verdict);
    }
    // The Windows drive's root under another name; Wine's Z: names it only as a folder.
    InstallDirVerdict root = engine::CheckInstallDir(onDrive.Of(L""));
    EXPECT_TRUE(root == InstallDirVerdict::kDriveRoot) << static_cast<int>(root);
}
