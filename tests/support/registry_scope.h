// A registry key made for one test and deleted with everything below it at the end, in the view
// the test names (the product's machine-wide keys live in the 32-bit one).
#pragma once

#include <windows.h>

#include <string>

#include "base/reg_key.h"

namespace test_support {

class RegistryScope {
  public:
    // Creates <root>\<subKey> in `view` unless it is there already. A key that was there before
    // the test (Preexisting) is left as it is at the end: it may be the machine's own, and tests
    // that would clobber it skip themselves.
    RegistryScope(HKEY root, std::wstring subKey, base::RegView view);
    ~RegistryScope();
    RegistryScope(const RegistryScope&) = delete;
    RegistryScope& operator=(const RegistryScope&) = delete;

    bool Preexisting() const { return preexisting_; }
    // The key, open for everything; closed before the deletion.
    const base::RegKey& Key() const { return key_; }
    const std::wstring& SubKey() const { return subKey_; }
    void SetString(const std::wstring& name, const std::wstring& value) const;
    // Any type and size, as given (for strings without a terminator, odd sizes, wrong types).
    void SetRaw(const wchar_t* name, DWORD type, const void* data, size_t bytes) const;

  private:
    HKEY root_;
    std::wstring subKey_;
    base::RegView view_;
    bool preexisting_ = false;
    base::RegKey key_;
};

}  // namespace test_support
