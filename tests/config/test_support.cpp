/*
 * Gives the config tests a COM apartment and small file helpers. A global test environment enters
 * a single-threaded apartment before any test runs and leaves it after all have run. The helpers
 * write, read and list files and copy an embedded resource through plain Win32 calls. Each helper
 * reports failure through its result (false or an empty value) and never throws.
 */
#include "tests/config/test_support.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include "base/handle.h"
#include "base/path.h"
#include "base/system.h"

namespace config_test {
namespace {

// The DOM document is a COM object: every test thread of these executables runs in an STA.
class ComEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // A failed assertion here stops the run before any DOM test meets an uninitialized COM.
        // S_FALSE, returned when the thread is already initialized, also passes, and the one
        // CoUninitialize in TearDown balances it.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    }
    void TearDown() override { CoUninitialize(); }
};

// The namespace-scope initializer registers the environment before main runs the tests, and gtest
// takes ownership of the new object.
[[maybe_unused]] ::testing::Environment* const kComEnvironment =
    ::testing::AddGlobalTestEnvironment(new ComEnvironment);

}  // namespace

bool WriteUtf16File(const std::wstring& path, std::wstring_view text) {
    // U+FEFF first marks the text as UTF-16 little-endian, since wchar_t is two bytes here. For
    // example, "ab" becomes 3 characters, or 6 bytes.
    std::wstring content = L"\xFEFF";
    content += text;
    return WriteBytes(path, content.data(), content.size() * sizeof(wchar_t));
}

bool WriteBytes(const std::wstring& path, const void* data, size_t size) {
    // CREATE_ALWAYS truncates an existing file. The function returns false when the file cannot be
    // opened or fewer bytes than asked were written.
    base::UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file && WriteFile(file.Get(), data, static_cast<DWORD>(size), &written, nullptr) &&
           written == size;
}

std::vector<BYTE> ReadBytes(const std::wstring& path) {
    base::UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    std::vector<BYTE> bytes;
    LARGE_INTEGER size;
    if (!file || !GetFileSizeEx(file.Get(), &size))
        return bytes;
    // An empty file returns an empty vector without calling ReadFile. A failed or short read also
    // clears it, so empty stands for failure and for no content alike.
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    if (!bytes.empty() &&
        (!ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
         read != bytes.size()))
        bytes.clear();
    return bytes;
}

std::vector<BYTE> ResourceBytes(int id, const wchar_t* type) {
    const void* data;
    DWORD size;
    // Looks the resource up in the running executable and copies its bytes into a vector the
    // caller owns.
    if (!base::ResourceData(GetModuleHandleW(nullptr), id, type, data, size))
        return {};
    const BYTE* bytes = static_cast<const BYTE*>(data);
    return std::vector<BYTE>(bytes, bytes + size);
}

std::vector<std::wstring> ListDir(const std::wstring& dir) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    base::FindHandle find(FindFirstFileW(path::Join(dir, L"*").c_str(), &data));
    if (!find.IsValid())
        return names;
    do {
        std::wstring name = data.cFileName;
        // Only the bare names are returned, without dir in front, in the order the find calls
        // yield them.
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(find.Get(), &data));
    return names;
}

}  // namespace config_test
