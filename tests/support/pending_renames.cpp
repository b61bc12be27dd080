/*
 * Reads the session manager's PendingFileRenameOperations multi-string from the registry and
 * splits it into its names. Tests can then check whether a path is queued for a rename or deletion
 * at the next start.
 */
#include "tests/support/pending_renames.h"

#include <windows.h>

#include "base/reg_key.h"
#include "base/strings.h"

namespace test_support {

std::vector<std::wstring> PendingRenameNames() {
    std::vector<std::wstring> names;
    base::RegKey key;
    if (!key.Open(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                  KEY_QUERY_VALUE))
        return names;
    DWORD size = 0;
    RegQueryValueExW(key.Get(), L"PendingFileRenameOperations", nullptr, nullptr, nullptr, &size);
    // One character more than stored: the list stays terminated even if the value is not.
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    RegQueryValueExW(key.Get(), L"PendingFileRenameOperations", nullptr, nullptr,
                     reinterpret_cast<BYTE*>(data.data()), &size);
    // Each pass takes the text up to the next terminator and steps past it, so an empty string
    // between two terminators (the empty target of a deletion) comes out as an empty name of its
    // own.
    for (size_t at = 0; at < data.size();) {
        std::wstring name = data.c_str() + at;
        at += name.size() + 1;
        names.push_back(std::move(name));
    }
    return names;
}

bool IsNamedInPendingRenames(const std::wstring& path) {
    for (const std::wstring& name : PendingRenameNames()) {
        if (base::EndsWithNoCase(name, path))
            return true;
    }
    return false;
}

}  // namespace test_support
