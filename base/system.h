// Functions looked up at run time, and the system's own version numbers from ntdll, which a
// compatibility shim cannot change.
#pragma once

#include <windows.h>

namespace base {

// The export `name` of `module` as a typed function pointer; null when the module is null or
// lacks it.
template <typename Fn>
Fn GetProc(HMODULE module, const char* name) {
    if (!module)
        return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The same for a module the process has loaded already (ntdll.dll, kernel32.dll...).
template <typename Fn>
Fn GetProc(const wchar_t* loadedModule, const char* name) {
    return GetProc<Fn>(GetModuleHandleW(loadedModule), name);
}

// RtlGetNtVersionNumbers: false when ntdll lacks it.
bool NtVersionNumbers(DWORD& major, DWORD& minor);

// RtlGetVersion: false when ntdll lacks it or it fails.
bool RtlVersion(OSVERSIONINFOW& info);

// The bytes of resource `id` of `type` in `module`, read-only and alive as long as the module is
// loaded (no copy). False, with data null and size 0, when it is missing or empty.
bool ResourceData(HMODULE module, UINT id, const wchar_t* type, const void*& data, DWORD& size);

}  // namespace base
