/*
 * Writes raw values of several types and byte lengths into a scratch key under HKCU, then checks
 * which ones QueryString and QueryTerminatedString accept. The plain query takes any string-typed
 * value, even one with no trailing zero or with an odd byte count. The terminated query needs the
 * zero inside the data. Both reject a wrong type, a missing value and a string of 260 characters,
 * and a rejected terminated query leaves the output string as it was.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "base/reg_key.h"
#include "tests/support/registry_scope.h"

namespace {

constexpr wchar_t kTestKey[] = L"Software\\KestiUninstallerTests\\RegKey";

// A key of the test's own under HKCU, removed with its values at the end.
class ScratchKey : public test_support::RegistryScope {
  public:
    ScratchKey() : RegistryScope(HKEY_CURRENT_USER, kTestKey, base::RegView::kDefault) {}
};

TEST(RegKey, StringReadsAsTable) {
    ScratchKey scratch;
    const wchar_t terminated[] = L"rovozazo";
    // Followed by a character that is not a zero: the system adds a terminator to a string whose
    // data stops right before one.
    const wchar_t unterminated[] = {L'a', L'b', L'c', L'x'};
    std::wstring exact(259, L'x'), tooLong(260, L'x');
    DWORD number = 7;
    scratch.SetRaw(L"terminated", REG_SZ, terminated, sizeof(terminated));
    // Six bytes, which is three characters, with the 'x' right after them in memory so that no
    // zero follows the data.
    scratch.SetRaw(L"unterminated", REG_SZ, unterminated, 3 * sizeof(wchar_t));
    scratch.SetRaw(L"expand", REG_EXPAND_SZ, terminated, sizeof(terminated));
    scratch.SetRaw(L"dword", REG_DWORD, &number, sizeof(number));
    scratch.SetRaw(L"exact", REG_SZ, exact.c_str(), (exact.size() + 1) * sizeof(wchar_t));
    scratch.SetRaw(L"toolong", REG_SZ, tooLong.c_str(), (tooLong.size() + 1) * sizeof(wchar_t));
    // Three bytes, an odd length that is not a whole number of wide characters.
    scratch.SetRaw(L"odd", REG_SZ, "abc", 3);

    struct Case {
        const wchar_t* name;
        bool plain;       // QueryString
        bool terminated;  // QueryTerminatedString
    } cases[] = {
        {L"terminated", true, true}, {L"unterminated", true, false}, {L"expand", true, true},
        {L"dword", false, false},    {L"exact", true, true},         {L"toolong", false, false},
        {L"odd", true, false},       {L"missing", false, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(testing::Message() << "value " << row.name);
        // Reset before each query, so a failing call that wrote to the output would be noticed.
        std::wstring value = L"untouched";
        EXPECT_EQ(scratch.Key().QueryString(row.name, value), row.plain);
        value = L"untouched";
        EXPECT_EQ(scratch.Key().QueryTerminatedString(row.name, value), row.terminated);
        if (!row.terminated) {
            EXPECT_EQ(value, L"untouched");
        }
    }
    std::wstring value;
    ASSERT_TRUE(scratch.Key().QueryString(L"unterminated", value));
    EXPECT_EQ(value, L"abc");
}

}  // namespace
