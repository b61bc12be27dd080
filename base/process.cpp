/*
 * Reads two facts about processes from the system. ParentProcessId finds NtQueryInformationProcess
 * in ntdll at run time and reads the parent id from a record declared here. GetProcessImagePath
 * opens the target, asks for its image path, expands an 8.3 form and copies a possibly cut result
 * into the caller's buffer.
 */
#include "base/process.h"

#include <psapi.h>

#include <string>

#include "base/handle.h"
#include "base/log.h"
#include "base/system.h"

namespace base {

namespace {

constexpr int kImagePathCapacity = 1024;

}  // namespace

// From the basic information of NtQueryInformationProcess (class 0), looked up by name.
DWORD ParentProcessId() {
    // The field order and types follow the basic-information record the call fills; only
    // inheritedFromUniqueProcessId is read from it.
    struct BasicInformation {
        LONG exitStatus;
        void* pebBaseAddress;
        ULONG_PTR affinityMask;
        LONG basePriority;
        ULONG_PTR uniqueProcessId;
        ULONG_PTR inheritedFromUniqueProcessId;
    };
    using QueryFunction = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    auto query = base::GetProc<QueryFunction>(L"ntdll.dll", "NtQueryInformationProcess");
    if (!query)
        return static_cast<DWORD>(-1);
    BasicInformation information = {};
    ULONG length = 0;
    // A negative status is an NTSTATUS failure, reported as (DWORD)-1, the same as a missing
    // export.
    if (query(GetCurrentProcess(), 0, &information, sizeof(information), &length) < 0)
        return static_cast<DWORD>(-1);
    return static_cast<DWORD>(information.inheritedFromUniqueProcessId);
}

int GetProcessImagePath(DWORD processId, wchar_t* buffer, int capacity, bool logFailures) {
    if (!buffer || capacity < 100)
        return 0;
    buffer[0] = 0;
    // The fuller rights come first because GetModuleFileNameExW needs VM read; when they are
    // refused, the limited right still lets QueryFullProcessImageNameW answer.
    base::UniqueHandle process(
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
    if (!process)
        process.Reset(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process) {
        if (logFailures) {
            Log(L"[kill] OpenProcess Failed: pid = %d, error = %d", static_cast<int>(processId),
                static_cast<int>(GetLastError()));
        }
        return 0;
    }
    wchar_t name[kImagePathCapacity] = {};
    // QueryFullProcessImageNameW also answers for 64-bit processes, which the module-file query
    // of a 32-bit process cannot read; the module query stays as the fallback.
    DWORD length = kImagePathCapacity;
    if (!QueryFullProcessImageNameW(process.Get(), 0, name, &length)) {
        length = GetModuleFileNameExW(process.Get(), nullptr, name, kImagePathCapacity);
        if (length == 0) {
            if (logFailures) {
                Log(L"[kill] GetModuleFileNameEx Failed: pid = %d, error = %d",
                    static_cast<int>(processId), static_cast<int>(GetLastError()));
            }
            return 0;
        }
    }
    std::wstring image(name, length);
    if (image.find(L'~') != std::wstring::npos) {
        wchar_t longName[kImagePathCapacity] = {};
        DWORD longLength = GetLongPathNameW(image.c_str(), longName, kImagePathCapacity);
        // When the buffer is too small, GetLongPathNameW returns the size it needs rather than a
        // length, so only a result that fit is taken; otherwise the short form stays.
        if (longLength > 0 && longLength < kImagePathCapacity - 1)
            image.assign(longName, longLength);
    }
    int count = static_cast<int>(image.size());
    // Room is kept for the terminator: with capacity 100 and a 150-character path, 99 characters
    // are copied, buffer[99] is 0 and 99 is returned.
    if (count >= capacity)
        count = capacity - 1;
    image.copy(buffer, count);
    buffer[count] = 0;
    return count;
}

}  // namespace base
