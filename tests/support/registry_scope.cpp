/*
 * Notes whether the key already existed, then creates or opens it. Values are written through that
 * one handle, and the destructor closes it and deletes the tree only for a key the constructor did
 * not find.
 */
#include "tests/support/registry_scope.h"

namespace test_support {

RegistryScope::RegistryScope(HKEY root, std::wstring subKey, base::RegView view)
    : root_(root), subKey_(std::move(subKey)), view_(view) {
    base::RegKey existing;
    preexisting_ = existing.Open(root_, subKey_.c_str(), KEY_READ, view_);
    key_.Create(root_, subKey_.c_str(), KEY_ALL_ACCESS, view_);
}

RegistryScope::~RegistryScope() {
    // The handle is closed before the tree is deleted.
    key_.Close();
    if (!preexisting_)
        base::DeleteRegTree(root_, subKey_.c_str(), view_);
}

void RegistryScope::SetString(const std::wstring& name, const std::wstring& value) const {
    SetRaw(name.c_str(), REG_SZ, value.c_str(), (value.size() + 1) * sizeof(wchar_t));
}

void RegistryScope::SetRaw(const wchar_t* name, DWORD type, const void* data, size_t bytes) const {
    RegSetValueExW(key_.Get(), name, 0, type, static_cast<const BYTE*>(data),
                   static_cast<DWORD>(bytes));
}

}  // namespace test_support
