/*
 * Thin wrappers over ntdll version exports found at run time, and a no-copy view of a module
 * resource.
 */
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
    // RtlGetVersion reads the size field to know which structure it is filling, so it is set after
    // the structure is cleared; a return of 0 means success.
    info.dwOSVersionInfoSize = sizeof(info);
    return get && get(&info) == 0;
}

bool ResourceData(HMODULE module, UINT id, const wchar_t* type, const void*& data, DWORD& size) {
    data = nullptr;
    size = 0;
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    // Each step runs only when the one before it succeeded, so any failure ends in the false
    // branch with both outputs still cleared.
    HGLOBAL loaded = info ? LoadResource(module, info) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    DWORD length = bytes ? SizeofResource(module, info) : 0;
    if (!bytes || length == 0)
        return false;
    data = bytes;
    size = length;
    return true;
}

}  // namespace base
