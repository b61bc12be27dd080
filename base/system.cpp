#include "base/system.h"

namespace base {

bool NtVersionNumbers(DWORD& major, DWORD& minor) {
    using Fn = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
    auto get = GetProc<Fn>(L"ntdll.dll", "RtlGetNtVersionNumbers");
    if (!get)
        return false;
    DWORD build = 0;
    get(&major, &minor, &build);
    return true;
}

bool RtlVersion(OSVERSIONINFOW& info) {
    using Fn = LONG(WINAPI*)(OSVERSIONINFOW*);
    auto get = GetProc<Fn>(L"ntdll.dll", "RtlGetVersion");
    info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    return get && get(&info) == 0;
}

}  // namespace base
