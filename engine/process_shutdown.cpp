#include "engine/process_shutdown.h"

#include <psapi.h>

#include <vector>

#include "base/handle.h"
#include "base/log.h"
#include "base/path.h"
#include "base/process.h"
#include "base/strings.h"
#include "base/system.h"
#include "config/setup_config.h"
#include "engine/install_dir_guard.h"
#include "product/product_info.h"
#include "trust/signature_check.h"

namespace engine {

namespace {

constexpr DWORD kMaxProcesses = 512;
constexpr int kImagePathCapacity = 1024;
constexpr wchar_t kQuitBroadcast[] = L"Zemwallpaper_quit";
constexpr wchar_t kPendantWindowClass[] = L"KestiWpCtrlCls";
// Runs from the install folder but belongs to another product sharing it; it stays.
constexpr wchar_t kIgnoredImage[] = L"VorIva\\VorIva.exe";

std::vector<DWORD> ProcessIds(bool logFailure) {
    // Room for 512 ids at first; a full list may have been cut, so it is asked again with more
    // room: a product process left out of the list would keep its files locked.
    std::vector<DWORD> ids(kMaxProcesses);
    for (;;) {
        DWORD bytes = 0;
        DWORD capacity = static_cast<DWORD>(ids.size() * sizeof(DWORD));
        if (!EnumProcesses(ids.data(), capacity, &bytes)) {
            if (logFailure)
                Log(L"EnumProcesses fail dwError = %lu", GetLastError());
            return {};
        }
        if (bytes < capacity || ids.size() >= 64 * kMaxProcesses) {
            ids.resize(bytes / sizeof(DWORD));
            return ids;
        }
        ids.resize(ids.size() * 2);
    }
}

std::wstring ImagePath(DWORD processId) {
    wchar_t buffer[kImagePathCapacity] = {};
    int length = base::GetProcessImagePath(processId, buffer, kImagePathCapacity);
    return std::wstring(buffer, length > 0 ? length : 0);
}

bool Terminate(DWORD processId) {
    base::UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, processId));
    return process && TerminateProcess(process.Get(), 0);
}

// Every attempt is logged as a kill; one that did not take says so on the next line, so that
// the log never passes a process that still runs for a stopped one.
void KillAndLog(DWORD processId, const std::wstring& image) {
    bool killed = Terminate(processId);
    DWORD error = GetLastError();
    Log(L"Kill process: %s", image.c_str());
    if (!killed)
        Log(L"terminate failed, error %lu: %s", error, image.c_str());
}

bool EnableDebugPrivilegeBody(void* /*context*/) {
    EnableDebugPrivilege();
    return true;
}

// Enabling the privilege talks to the security subsystem; a fault raised there must not end the
// shutdown of the product's processes.
void EnableDebugPrivilegeGuarded(bool logFault) {
    if (!trust::RunGuarded(EnableDebugPrivilegeBody, nullptr) && logFault)
        Log(L"GetDebugPrivilege 异常");
}

}  // namespace

bool EnableDebugPrivilege() {
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &rawToken))
        return false;
    base::UniqueHandle token(rawToken);
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!LookupPrivilegeValueW(nullptr, SE_DEBUG_NAME, &privileges.Privileges[0].Luid))
        return false;
    return AdjustTokenPrivileges(token.Get(), FALSE, &privileges, sizeof(privileges), nullptr,
                                 nullptr) != 0;
}

int KillMultiProcesses(const wchar_t* dir, int* killed) {
    Log(L"enter KillMultiProcesses");
    if (killed)
        *killed = 0;
    size_t dirLength = dir ? wcslen(dir) : 0;
    if (!dir || dirLength < 4 || dirLength > MAX_PATH)
        return 0;
    // The kill is by folder, and the folder came from the registry: a folder that holds the
    // system or the user's programs would take them all down with it.
    InstallDirVerdict verdict = CheckInstallDir(dir);
    if (verdict != InstallDirVerdict::kSafe) {
        Log(L"refuse to kill processes in %s: %s", dir, InstallDirVerdictText(verdict));
        return 0;
    }
    EnableDebugPrivilegeGuarded(true);
    std::vector<DWORD> ids = ProcessIds(true);
    if (ids.empty())
        return 0;
    std::wstring folder = path::NormalizePath(dir);
    std::wstring ignored = path::Join(folder, kIgnoredImage);
    DWORD self = GetCurrentProcessId();
    DWORD parent = base::ParentProcessId();
    int count = 0;
    for (DWORD id : ids) {
        if (id == 0 || id == self || id == parent)
            continue;
        std::wstring image = ImagePath(id);
        // Below the folder on a path boundary: C:\Apps\Wp must not take C:\Apps\WpOld\x.exe.
        if (image.empty() || !path::IsBelow(image, folder))
            continue;
        if (base::EqualsNoCase(image, ignored)) {
            Log(L"Ignore process : %s", image.c_str());
            continue;
        }
        KillAndLog(id, image);
        ++count;
    }
    if (killed)
        *killed = count;
    Log(L"end KillMultiProcesses");
    return 0;
}

int KillProcessByPath(const wchar_t* path) {
    if (!path || !*path || wcslen(path) > MAX_PATH)
        return 0;
    EnableDebugPrivilegeGuarded(false);
    DWORD self = GetCurrentProcessId();
    for (DWORD id : ProcessIds(false)) {
        if (id == 0 || id == self)
            continue;
        std::wstring image = ImagePath(id);
        if (image.empty() || !base::EqualsNoCase(image, path))
            continue;
        KillAndLog(id, image);
    }
    return 0;
}

void CloseProductProcesses(const ISetupConfig& config, const std::wstring& installDir) {
    UINT quit = RegisterWindowMessageW(kQuitBroadcast);
    if (quit)
        SendNotifyMessageW(HWND_BROADCAST, quit, 0, 0);
    for (int i = 0; i < config.GetCloseProgramCount(); ++i) {
        CloseProgramRecord record = {};
        if (!config.GetCloseProgram(i, &record) || !record.windowClass[0])
            continue;
        HWND window = FindWindowW(record.windowClass, nullptr);
        if (!window)
            continue;
        DWORD_PTR result = 0;
        SendMessageTimeoutW(window, static_cast<UINT>(record.message),
                            static_cast<WPARAM>(record.wParam), static_cast<LPARAM>(record.lParam),
                            SMTO_NORMAL, static_cast<UINT>(record.timeout), &result);
        if (base::EqualsNoCase(record.windowClass, kPendantWindowClass))
            Sleep(2000);
        Log(L"Send msg to %s wnd", record.windowClass);
    }
    Log(L"enter KillProcessesInInstallPath szTargetDir=%s", installDir.c_str());
    if (installDir.size() <= 4)
        return;
    KillMultiProcesses(installDir.c_str());
    // Appended as they stand, each after a backslash: a folder written with a trailing one
    // gives a doubled separator, which no running image has.
    for (const wchar_t* program : {product::kPendantProgram, product::kMainExecutable})
        KillProcessByPath((installDir + L"\\" + program).c_str());
    Log(L"end KillProcessesInInstallPath");
}

}  // namespace engine
