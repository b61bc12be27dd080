/*
 * Finds the real Windows version, the machine's bitness and file version strings, working around
 * the compatibility layer and WOW64 redirection. COSVersionCheck::Instance builds one instance on
 * first use. Its QueryVersion gathers the GetVersionExW answer, the RTL version and the kernel
 * file's product version into VersionSources, and os_version::CombineVersion keeps the highest of
 * them. Is64BitMachine and IsWindows10Family cache their answers in atomics, and
 * GetFileVersionText uses both to choose between the FileVersion string and the fixed version
 * block. The os_version helpers take all their inputs as parameters.
 */
#include "sysinfo/os_version.h"

#include <atomic>
#include <vector>

#include "base/handle.h"
#include "base/path.h"
#include "base/strings.h"
#include "base/system.h"

namespace {

using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, BOOL*);
using IsWow64Process2Fn = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
using GetNativeSystemInfoFn = void(WINAPI*)(SYSTEM_INFO*);

DWORD VersionRank(DWORD major, DWORD minor) {
    // E.g. 6.2 ranks 62 and 10.0 ranks 100.
    return major * 10 + minor;
}

// The product version of the kernel file, read as a data file so that a 64-bit image can be
// read from a 32-bit process.
bool ReadKernelProductVersion(DWORD& major, DWORD& minor, DWORD& build) {
    // A data-file mapping runs no code from the image; the module is freed when file goes out of
    // scope.
    base::UniqueModule file(
        LoadLibraryExW(os_version::KernelFilePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!file)
        return false;
    // Type 16 is RT_VERSION; id 1 is the usual version resource.
    HRSRC resource = FindResourceW(file.Get(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));
    if (!resource)
        return false;
    DWORD size = SizeofResource(file.Get(), resource);
    HGLOBAL loaded = LoadResource(file.Get(), resource);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data || size == 0)
        return false;
    // VerQueryValueW may write into the block it is given; work on a copy.
    std::vector<BYTE> copy(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    // The root path yields VS_FIXEDFILEINFO; the signature check rejects a malformed block.
    if (!VerQueryValueW(copy.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
        length < sizeof(VS_FIXEDFILEINFO) || info->dwSignature != VS_FFI_SIGNATURE)
        return false;
    // Uses the product version, not the file version; build is the high word of the low part.
    major = HIWORD(info->dwProductVersionMS);
    minor = LOWORD(info->dwProductVersionMS);
    build = HIWORD(info->dwProductVersionLS);
    return true;
}

}  // namespace

COSVersionCheck::COSVersionCheck() {
    // The size field is set so that version_ is a valid OSVERSIONINFOW even before QueryVersion
    // fills it.
    ZeroMemory(&version_, sizeof(version_));
    version_.dwOSVersionInfoSize = sizeof(version_);
}

COSVersionCheck& COSVersionCheck::Instance() {
    // The first caller moves state from 0 to 1 and builds the instance; the others poll every
    // millisecond until it is 2. The instance is therefore handed out only after QueryVersion has
    // filled it, and it is never destroyed.
    static std::atomic<int> state{0};  // 0 none, 1 being created, 2 ready
    static COSVersionCheck* instance = nullptr;
    int expected = 0;
    if (state.compare_exchange_strong(expected, 1)) {
        auto* created = new COSVersionCheck();
        created->QueryVersion(created->version_);
        instance = created;
        state.store(2);
    } else {
        while (state.load() != 2)
            Sleep(1);
    }
    return *instance;
}

// Always returns 1; the result goes to info and to usedKernelFile_.
int COSVersionCheck::QueryVersion(OSVERSIONINFOW& info) {
    os_version::VersionSources sources = {};
    sources.reported.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // The result is not checked; on failure sources.reported stays zero apart from its size, and
    // the other sources decide.
    GetVersionExW(&sources.reported);
#pragma GCC diagnostic pop
    sources.wow64 = IsWow64();
    // 64-bit XP and Server 2003 report themselves truthfully to 32-bit processes; nothing
    // else needs asking there.
    if (!(sources.reported.dwMajorVersion == 5 && sources.wow64)) {
        sources.haveRtlVersion = base::RtlVersion(sources.rtlVersion);
        sources.haveKernelVersion =
            ReadKernelProductVersion(sources.kernelMajor, sources.kernelMinor, sources.kernelBuild);
    }
    info = os_version::CombineVersion(sources, usedKernelFile_);
    return 1;
}

// Resolved by name; a missing export or a failing call counts as not WOW64.
bool IsWow64() {
    auto isWow64Process = base::GetProc<IsWow64ProcessFn>(L"kernel32.dll", "IsWow64Process");
    BOOL wow64 = FALSE;
    if (!isWow64Process || !isWow64Process(GetCurrentProcess(), &wow64))
        return false;
    return wow64 != FALSE;
}

bool Is64BitMachine() {
    // -1 means not yet computed. Concurrent first calls may each compute, and all store the same
    // answer.
    static std::atomic<int> cached{-1};
    int answer = cached.load();
    if (answer >= 0)
        return answer == 1;
    WORD architecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
    if (auto getNative =
            base::GetProc<GetNativeSystemInfoFn>(L"kernel32.dll", "GetNativeSystemInfo")) {
        SYSTEM_INFO info = {};
        getNative(&info);
        architecture = info.wProcessorArchitecture;
    }
    USHORT nativeMachine = 0;
    // IsWow64Process2 is asked only when the native system info did not already show a 64-bit
    // architecture.
    if (!os_version::IsNative64Bit(architecture, 0)) {
        if (auto isWow64Process2 =
                base::GetProc<IsWow64Process2Fn>(L"kernel32.dll", "IsWow64Process2")) {
            USHORT processMachine = 0;
            // On failure nativeMachine is set back to 0, so only the architecture decides.
            if (!isWow64Process2(GetCurrentProcess(), &processMachine, &nativeMachine))
                nativeMachine = 0;
        }
    }
    answer = os_version::IsNative64Bit(architecture, nativeMachine) ? 1 : 0;
    cached.store(answer);
    return answer == 1;
}

std::wstring GetNtVersionText() {
    DWORD major = 0, minor = 0;
    if (!base::NtVersionNumbers(major, minor))
        return L"";
    // E.g. major 10 and minor 0 give "10.0"; the result is empty when the numbers cannot be read.
    return base::Format(64, L"%d.%d", static_cast<int>(major), static_cast<int>(minor));
}

bool IsWindows10Family() {
    static std::atomic<int> cached{-1};
    int answer = cached.load();
    if (answer < 0) {
        DWORD major = 0, minor = 0;
        // True for major 10 or above, or exactly 6.4; cached as 1 or 0 after the first call.
        answer =
            base::NtVersionNumbers(major, minor) && (major >= 10 || (major == 6 && minor == 4));
        cached.store(answer);
    }
    return answer == 1;
}

bool GetFileVersionText(const std::wstring& path, std::wstring& text) {
    // On 64-bit machines of this family the fixed block is preferred over the string table.
    return os_version::GetFileVersionTextFrom(path, IsWindows10Family() && Is64BitMachine(), text);
}

namespace os_version {

// Starts from GetVersionExW's answer and only ever raises it. E.g. reported 6.2, RTL 10.0 and
// kernel 10.0 give 10.0 from RTL, with usedKernelFile left 0 because 100 is not greater than 100.
OSVERSIONINFOW CombineVersion(const VersionSources& sources, int& usedKernelFile) {
    OSVERSIONINFOW info = sources.reported;
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    usedKernelFile = 0;
    // Matches QueryVersion, which gathered no other sources in this case.
    if (info.dwMajorVersion == 5 && sources.wow64)
        return info;
    // The compatibility layer makes GetVersionExW answer 6.2 to programs whose manifest does
    // not name Windows 10; ntdll and the kernel file tell the truth.
    if (sources.haveRtlVersion &&
        VersionRank(sources.rtlVersion.dwMajorVersion, sources.rtlVersion.dwMinorVersion) >
            VersionRank(info.dwMajorVersion, info.dwMinorVersion)) {
        info = sources.rtlVersion;
        info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    }
    if (sources.haveKernelVersion && VersionRank(sources.kernelMajor, sources.kernelMinor) >
                                         VersionRank(info.dwMajorVersion, info.dwMinorVersion)) {
        // Only major, minor and build are taken; the other fields stay from the earlier source.
        info.dwMajorVersion = sources.kernelMajor;
        info.dwMinorVersion = sources.kernelMinor;
        info.dwBuildNumber = sources.kernelBuild;
        usedKernelFile = 1;
    }
    return info;
}

bool IsNative64Bit(WORD processorArchitecture, USHORT nativeMachine) {
    constexpr WORD kArchitectureArm64 = 12;
    constexpr USHORT kMachineArm64 = 0xAA64;
    if (processorArchitecture == PROCESSOR_ARCHITECTURE_IA64 ||
        processorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
        processorArchitecture == kArchitectureArm64)
        return true;
    // A 32-bit Windows on ARM64 hands 32-bit processes an x86 native system info; only
    // IsWow64Process2 tells the real machine.
    return nativeMachine == kMachineArm64;
}

// When the fixed info is not preferred, the first translation whose FileVersion string exists
// wins. Otherwise, or if none exists, the fixed block is formatted instead.
bool GetFileVersionTextFrom(const std::wstring& path, bool preferFixedInfo, std::wstring& text) {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0)
        return false;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
        return false;

    if (!preferFixedInfo) {
        struct Translation {
            WORD language;
            WORD codePage;
        };
        Translation* translations = nullptr;
        UINT bytes = 0;
        if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                           reinterpret_cast<void**>(&translations), &bytes) &&
            translations) {
            // Each entry is 4 bytes, so the count is the byte length divided by that.
            for (UINT i = 0; i < bytes / sizeof(Translation); ++i) {
                // Language and code page are written as 4 hex digits each, the naming the string
                // table uses.
                std::wstring key = base::Format(64, L"\\StringFileInfo\\%04x%04x\\FileVersion",
                                                translations[i].language, translations[i].codePage);
                wchar_t* value = nullptr;
                UINT chars = 0;
                if (VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value),
                                   &chars) &&
                    value && chars > 0) {
                    // chars may include the terminator; wcsnlen stops at the first NUL.
                    text = NormalizeVersionString(std::wstring(value, wcsnlen(value, chars)));
                    return true;
                }
            }
        }
    }

    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
        length < sizeof(VS_FIXEDFILEINFO))
        return false;
    text = FormatFixedFileVersion(*info);
    return true;
}

std::wstring FormatFixedFileVersion(const VS_FIXEDFILEINFO& info) {
    // Formats the file version, not the product version, as four dotted numbers.
    return base::Format(64, L"%d.%d.%d.%d", HIWORD(info.dwFileVersionMS),
                        LOWORD(info.dwFileVersionMS), HIWORD(info.dwFileVersionLS),
                        LOWORD(info.dwFileVersionLS));
}

std::wstring NormalizeVersionString(std::wstring text) {
    std::wstring result;
    for (wchar_t c : text) {
        if (c == L' ')
            continue;
        result += c == L',' ? L'.' : c;
    }
    return result;
}

std::wstring KernelFilePath() {
    std::wstring windows = path::WindowsDir();
    // Empty when the Windows directory is unknown.
    if (windows.empty())
        return L"";
    // A 32-bit process on 64-bit Windows sees the 32-bit System32; SysNative is the real one.
    return path::Join(windows, IsWow64() ? L"SysNative\\ntoskrnl.exe" : L"System32\\ntoskrnl.exe");
}

}  // namespace os_version
