#include "app/startup.h"

#include <shellapi.h>
#include <shlobj.h>

#include <gdiplus.h>

#include <clocale>

#include "app/command_parser.h"
#include "app/instance_mutex.h"
#include "ui/screens/message_box.h"
#include "ui/screens/silent.h"
#include "ui/layer/skin.h"
#include "ui/screens/main_wnd.h"
#include "base/file_tree.h"
#include "base/handle.h"
#include "base/log.h"
#include "base/path.h"
#include "base/process.h"
#include "base/reg_key.h"
#include "base/strings.h"
#include "base/threads.h"
#include "config/setup_config.h"
#include "deploy/deployment_config.h"
#include "engine/keep_mode.h"
#include "engine/uninstall_task.h"
#include "product/product_info.h"
#include "report/http_library.h"
#include "report/statistic.h"
#include "report/uninstall_config.h"
#include "sysinfo/machine_id.h"
#include "sysinfo/os_version.h"
#include "trust/admin_folder.h"
#include "trust/launch.h"
#include "trust/signature.h"

namespace {

constexpr wchar_t kDamagedText[] = L"卸载程序已被破坏，请重新下载安装后再进行卸载";
constexpr wchar_t kAlreadyRunningText[] = L"安装或卸载程序已经在运行,点击“确定”退出";
constexpr wchar_t kSilentChannel[] = L"rovozazo";
constexpr DWORD kFailureReportPauseMs = 3000;
constexpr int kConfigResourceId = 209;
constexpr DWORD kPendingReportsWaitMs = 3000;
// The first stage ends after at most kPendingReportsWaitMs of clean-up.
constexpr DWORD kParentExitWaitMs = 10000;

// One file of the temporary copy.
struct CopyItem {
    const wchar_t* target;  // below <temp>\<guid>.tmp
    const wchar_t* source;  // below the install folder
    bool required;
};

// Copied in this order. VRNBasic.dll goes last, after the "uninstall_from" event.
constexpr CopyItem kCopyTable[] = {
    {product::kBaseModule, product::kBaseModule, true},
    {L"ZemNetUL.dll", L"wallpaperhelper\\ZemNetUL.dll", false},
    {L"7z.dll", L"Utils\\7z.dll", true},
};
constexpr CopyItem kLateCopy = {L"Utils\\VRNBasic.dll", L"Utils\\VRNBasic.dll", false};

bool CopyInto(const std::wstring& installDir, const std::wstring& tempDir, const CopyItem& item) {
    std::wstring target = path::Join(tempDir, item.target);
    std::wstring targetDir = path::DirName(target);
    if (!path::DirExists(targetDir))
        SHCreateDirectoryExW(nullptr, targetDir.c_str(), nullptr);
    return CopyFileW(path::Join(installDir, item.source).c_str(), target.c_str(), FALSE) != FALSE;
}

// The first stage holds the single-instance mutex until after it has started this copy, and
// lets go of it only when it cleans up: a copy that looked at once could find its own first
// stage and take it for another uninstaller, and a silent uninstall would then do nothing. So
// the copy waits, for a bounded time, until the process that started it has ended.
void WaitForParentToLetGo() {
    DWORD parent = base::ParentProcessId();
    if (parent == 0 || parent == static_cast<DWORD>(-1))
        return;
    base::UniqueHandle process(
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, parent));
    if (!process)
        return;
    // The parent's id may already belong to a later process: only one that started before this
    // one can be the parent.
    FILETIME parentStart, ownStart, exit, kernel, user;
    if (!GetProcessTimes(process.Get(), &parentStart, &exit, &kernel, &user) ||
        !GetProcessTimes(GetCurrentProcess(), &ownStart, &exit, &kernel, &user) ||
        CompareFileTime(&parentStart, &ownStart) > 0)
        return;
    if (WaitForSingleObject(process.Get(), kParentExitWaitMs) == WAIT_TIMEOUT)
        Log(L"the process that started this one (%lu) still runs after %lu ms",
            static_cast<unsigned long>(parent), static_cast<unsigned long>(kParentExitWaitMs));
}

void StartGdiplus(ULONG_PTR& token) {
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok)
        token = 0;
}

void CleanUp(ULONG_PTR gdiplusToken) {
    InstanceMutex().ReleaseAll();
    ui::ReleaseSkin();  // its GDI+ objects go before GDI+ does
    // Statistics events leave on threads of their own; the process's end would cut them off.
    CStatistic::Instance()->WaitForPendingReports(kPendingReportsWaitMs);
    DestroyUIThreadWindow();
    CoUninitialize();
    if (gdiplusToken)
        Gdiplus::GdiplusShutdown(gdiplusToken);
}

// The failure events go out on threads of their own; give them time to leave before the
// process ends.
void PauseForFailureReport() {
    Sleep(kFailureReportPauseMs);
}

// The event type is always the product's; the version comes from the main program only when
// the install folder is there to read it from.
void SetStatisticProduct(const std::wstring& installDir) {
    CStatistic& statistic = *CStatistic::Instance();
    statistic.SetType(L"bizhi");
    if (!installDir.empty() && path::DirExists(installDir))
        statistic.SetVersionFile(path::Join(installDir, product::kMainExecutable).c_str());
}

// The configuration archive is unpacked into a folder of its own under the temporary folder; the
// uninstall reads from it until it ends, and nothing needs it after that.
void RemoveUnpackedConfig() {
    const std::wstring& dir = GetUninstallConfig().GetExtractDir();
    if (!dir.empty() && path::IsBelow(dir, path::TempDir()))
        base::RemoveFolderRecursive(dir);
}

// What the first stage puts into its copy's folder (see kCopyTable), and nothing else.
bool IsCopiedEntry(const std::wstring& relative, bool folder) {
    static const wchar_t* const kFiles[] = {product::kUninstaller, product::kBaseModule,
                                            L"ZemNetUL.dll", L"7z.dll", L"Utils\\VRNBasic.dll"};
    if (folder)
        return base::EqualsNoCase(relative, L"Utils");
    for (const wchar_t* name : kFiles) {
        if (base::EqualsNoCase(relative, name))
            return true;
    }
    return false;
}

// Whether the entries below `dir` are all copied ones; the first that is not goes to `stranger`,
// as a path relative to `dir`.
bool HoldsOnlyCopiedFiles(const std::wstring& dir, std::wstring& stranger) {
    const size_t prefix = path::Join(dir, L"").size();
    base::TreeWalk walk;
    walk.visit = [&](const base::TreeEntry& entry) {
        std::wstring name = entry.path.substr(prefix);
        if (entry.link || !IsCopiedEntry(name, entry.folder)) {
            stranger = name;
            return base::WalkStep::kStop;
        }
        return base::WalkStep::kNext;
    };
    return base::WalkTree(dir, walk);
}

}  // namespace

bool IsGuidTempName(const std::wstring& name) {
    // "{XXXXXXXX-XXXX-xxxx-XXXX-XXXXXXXXXXXX}.tmp", as path::NewGuidText makes it.
    static const wchar_t kPattern[] = L"{########-####-####-####-############}.tmp";
    if (name.size() != ARRAYSIZE(kPattern) - 1)
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        wchar_t c = name[i];
        if (kPattern[i] == L'#' ? !iswxdigit(c) : towlower(c) != kPattern[i])
            return false;
    }
    return true;
}

bool IsOwnTempCopy(const std::wstring& dir, std::wstring& why) {
    std::wstring own = path::NormalizePath(dir);
    std::wstring temp = path::NormalizePath(path::TempDir());
    if (own.empty() || temp.empty() ||
        !base::EqualsNoCase(path::NormalizePath(path::DirName(own)), temp)) {
        why = L"not directly in the temporary folder";
        return false;
    }
    if (!IsGuidTempName(path::FileName(own))) {
        why = L"not named like a temporary copy";
        return false;
    }
    DWORD attributes = GetFileAttributesW(own.c_str());
    if (!base::IsFolder(attributes) || base::IsLink(attributes)) {
        why = L"not a plain folder";
        return false;
    }
    std::wstring stranger;
    if (!HoldsOnlyCopiedFiles(own, stranger)) {
        why = L"it holds " + stranger + L", which the uninstaller did not put there";
        return false;
    }
    return true;
}

namespace {

// The running copy's folder. Its executable and the modules it loaded stay locked until the
// process ends: those are scheduled for deletion at the next start, the folder after them.
//
// The folder is whatever the program was started from, and the program runs elevated: started
// with /READYUNINSTALL from the install folder, the Desktop or the root of a drive, it would
// delete all of that. Only a folder that is plainly the first stage's copy goes.
void RemoveOwnDirectory(const std::wstring& dir) {
    std::wstring why;
    if (!IsOwnTempCopy(dir, why)) {
        Log(L"own folder [%s] is not a temporary copy of the uninstaller (%s); it is left as it is",
            dir.c_str(), why.c_str());
        return;
    }
    if (base::RemoveFolderRecursive(dir))
        return;
    base::PurgeFolder(dir);
    if (path::Exists(dir))
        base::ScheduleDeleteAtReboot(dir);
}

void RunSecondStage(HINSTANCE instance, const std::wstring& commandLine, int show) {
    std::wstring installDir;
    if (!GetInstallDir(installDir) || !path::DirExists(installDir)) {
        ShowMessageBox(kDamagedText, ui::kBoxOk);
        return;
    }
    IUninstallTask& task = *GetUninstallTask();
    task.SetInstallDir(installDir.c_str());
    SetStatisticProduct(installDir);

    std::wstring ownDir = path::ModuleDir();
    SetCurrentDirectoryW(ownDir.c_str());

    if (CommandLine().HasOption(L"/K")) {
        engine::RestoreDesktopIntegration();
        UninstallFeedbackConfig::Instance()->Release();
        RemoveOwnDirectory(ownDir);
        return;
    }

    // The HTTP library and the archive engine are loaded from this folder with administrator
    // rights: only from a folder that nobody else can write, held open so that it stays the one
    // that was checked (see trust/admin_folder.h).
    trust::HeldFolder heldOwnDir;
    if (!trust::HoldAdminOnlyFolder(heldOwnDir, ownDir, L"second stage")) {
        Log(L"no module is loaded from [%s], exit", ownDir.c_str());
        ShowMessageBox(kDamagedText, ui::kBoxOk);
        return;
    }
    LoadHttpLibrary();
    UninstallFeedbackConfig::Instance()->Start();
    SetStatisticProduct(installDir);
    CStatistic::Instance()->Report(L"uninstall_1", nullptr, false);

    int code = task.PreInitCheck();
    if (code != 0) {
        Log(L"pre init check failed, ret = %d", code);
        ShowMessageBox(PreInitErrorText(code), ui::kBoxOk);
        report::ReportPreInitCheckFailed(code);
        PauseForFailureReport();
        return;
    }
    if (!task.InitConfig(instance, kConfigResourceId, L"SETUPCONFIG", L"bizhi.vrnprj")) {
        Log(L"init config failed, exit");
        ReportDamagedAndOfferDownload();
        report::ReportInitConfigFailed();
        RemoveUnpackedConfig();
        PauseForFailureReport();
        return;
    }
    // The main window lets go of the single-instance guard as it closes: the rest of the
    // clean-up must not keep a new installer or uninstaller waiting.
    RunMainWindow(commandLine, show, task, [] { InstanceMutex().ReleaseAll(); });
    UninstallFeedbackConfig::Instance()->Release();
    RemoveUnpackedConfig();
    heldOwnDir.Close();
    // What is locked now is left to the deletion at the next start.
    RemoveOwnDirectory(ownDir);
}

}  // namespace

std::wstring PreInitErrorText(int code) {
    switch (code) {
        case 1:
            return L"ZemBase.dll文件初始化失败";
        case 2:
            return kDamagedText;
        case 3:
            return L"7z.dll文件破坏，请重新下载安装后进行卸载";
        default:
            return L"";
    }
}

void ReportDamagedAndOfferDownload() {
    if (ShowMessageBox(kDamagedText, ui::kBoxYesNo) == IDYES) {
        ShellExecuteW(nullptr, L"open", deploy::kInstallerDownloadUrl, nullptr, nullptr,
                      SW_SHOWNORMAL);
    }
}

std::wstring GetParentProcessPath() {
    DWORD parent = base::ParentProcessId();
    if (parent == static_cast<DWORD>(-1))
        return L"";
    wchar_t image[MAX_PATH + 1] = {};
    int length = base::GetProcessImagePath(parent, image, MAX_PATH + 1, false);
    return std::wstring(image, length);
}

std::wstring ParentFileStem(const std::wstring& imagePath) {
    size_t slash = imagePath.rfind(L'\\');
    if (slash == std::wstring::npos)
        return L"";
    std::wstring name = imagePath.substr(slash + 1);
    size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos)
        return L"";
    return name.substr(0, dot);
}

int CheckCaller() {
    CCommandParser& commandLine = CommandLine();
    if (!commandLine.IsSilent())
        return 1;
    if (!base::EqualsNoCase(GetPid(), kSilentChannel))
        return 0;

    if (!commandLine.HasOption(L"/READYUNINSTALL")) {
        std::wstring installDir;
        bool haveBase = path::FileExists(path::Join(path::ModuleDir(), product::kBaseModule)) ||
                        (GetInstallDir(installDir) &&
                         path::FileExists(path::Join(installDir, product::kBaseModule)));
        if (!haveBase)
            return 0;
        // A silent uninstall removes the product without asking anyone: only the maker's own
        // signed programs may ask for one.
        std::wstring parent = GetParentProcessPath();
        if (!parent.empty() && VerifyFileSigner(parent.c_str()))
            return 1;
        Log(L"parent process = %s", parent.c_str());
        return 0;
    }

    std::wstring token;
    if (!commandLine.GetOption(L"/CHK", token) || token.empty())
        return 0;
    std::wstring mid = GetMid();
    return !mid.empty() && CCommandParser::CheckSilenceToken(token, mid) ? 1 : 0;
}

int RelaunchFromTempCopy(const std::wstring& commandLine) {
    std::wstring ownDir = path::ModuleDir();
    std::wstring installDir;
    if (!GetInstallDir(installDir)) {
        if (!path::FileExists(path::Join(ownDir, product::kBaseModule)))
            return 0;
        installDir = ownDir;
        base::RegKey key;
        if (key.Create(HKEY_LOCAL_MACHINE, product::kAppPathsKey, KEY_SET_VALUE,
                       base::RegView::k32)) {
            key.DeleteValue(L"path");
            key.SetString(L"path", installDir, false);
        }
    }
    if (!path::FileExists(path::Join(installDir, product::kBaseModule)))
        return 0;

    std::wstring tempDir = path::FreeTempName(path::TempDir());
    if (tempDir.empty())
        return 0;
    DeleteFileW(tempDir.c_str());
    // The copy runs elevated and loads modules from its folder: the folder is made so that only
    // administrators can write in it, and held open until the copy has started (see
    // trust/admin_folder.h).
    if (!trust::CreateAdminOnlyFolder(tempDir)) {
        Log(L"cannot create the protected folder [%s], error %lu", tempDir.c_str(), GetLastError());
        return 0;
    }
    trust::HeldFolder heldTempDir;
    if (!trust::HoldAdminOnlyFolder(heldTempDir, tempDir, L"temporary copy"))
        return 0;

    std::wstring exeSource = path::Join(installDir, product::kUninstaller);
    if (!path::FileExists(exeSource))
        exeSource = path::Join(installDir, L"Vadorive.exe");
    std::wstring exeCopy = path::Join(tempDir, product::kUninstaller);
    if (!CopyFileW(exeSource.c_str(), exeCopy.c_str(), FALSE))
        return 0;
    for (const CopyItem& item : kCopyTable) {
        if (!CopyInto(installDir, tempDir, item) && item.required)
            return 0;
    }

    std::wstring parent = GetParentProcessPath();
    Log(L"parent process path= %s", parent.c_str());
    report::ReportUninstallFrom(ParentFileStem(parent), GetNtVersionText());
    CopyInto(installDir, tempDir, kLateCopy);

    std::wstring parameters = commandLine + L"  /READYUNINSTALL";
    if (CommandLine().IsSilent()) {
        parameters += L"  /CHK=" + CCommandParser::MakeSilenceToken(GetMid());
    }
    if (!trust::CheckHeldFolder(heldTempDir, tempDir, L"temporary copy before its start"))
        return 0;
    return LaunchProgram(exeCopy.c_str(), parameters.c_str(), SW_SHOWNORMAL, true, false) ? 1 : 0;
}

int RunUninstaller(HINSTANCE instance, const wchar_t* rawCommandLine, int show) {
    CoInitialize(nullptr);
    DefWindowProcW(nullptr, 0, 0, 0);
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    _wsetlocale(LC_ALL, L"chs");

    std::wstring logDir = path::TempDir();
    Logger().SetPath(path::Join(logDir, L"bizhi_uninst.log"));

    std::wstring commandLine = rawCommandLine ? rawCommandLine : L"";
    CommandLine().Parse(commandLine);
    Log(L"command line: %s", commandLine.c_str());

    if (!CheckCaller()) {
        Log(L"illegal call");
        return 0;
    }

    ULONG_PTR gdiplusToken = 0;
    StartGdiplus(gdiplusToken);
    ui::RegisterSkin(instance);
    SetSilentRun(CommandLine().IsSilent());

    if (CommandLine().HasOption(L"/READYUNINSTALL"))
        WaitForParentToLetGo();
    if (!InstanceMutex().CheckSingleInstance()) {
        Log(L"CheckSingleInstance failed, exit");
        ShowMessageBox(kAlreadyRunningText, ui::kBoxOk);
    } else if (!CommandLine().HasOption(L"/READYUNINSTALL")) {
        std::wstring installDir;
        if (!GetInstallDir(installDir))
            installDir.clear();
        SetStatisticProduct(installDir);
        if (!RelaunchFromTempCopy(commandLine))
            ReportDamagedAndOfferDownload();
    } else {
        RunSecondStage(instance, commandLine, show);
    }
    CleanUp(gdiplusToken);
    return 0;
}
