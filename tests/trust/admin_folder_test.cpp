/*
 * Tests the admin-only folder helpers in two ways: by creating real folders and reading back what
 * the system stored, and by feeding the descriptor checker descriptors built from SDDL text.
 * ReadDescriptor reduces a path's owner, protection flag and DACL entries to SID strings and
 * masks, so expectations can compare them directly. HeldFolder is used in the order Open, Check,
 * then Close. While it is open, the folder cannot be renamed. Tests that need stored access rights
 * skip through SKIP_WHERE_NO_ACCESS_RIGHTS when the temporary folder's file system keeps none.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "base/strings.h"
#include "tests/support/temp_folder.h"
#include "trust/admin_folder.h"

namespace {

using trust::AdminOnlyVerdict;

// Every right that lets a holder change the folder or what is in it, including the generic bits
// before they are mapped to file rights. An allowing entry carrying any of these counts as a
// writer in the checks below.
constexpr ACCESS_MASK kAnyWrite = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                  FILE_WRITE_ATTRIBUTES | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                  WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// Renders a SID in its S-1-... string form. The text the system allocates is copied into a wstring
// and then released with LocalFree. A failed conversion yields "?", which is not a SID string, so
// any comparison with an expected SID fails instead of crashing.
std::wstring SidText(PSID sid) {
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text))
        return L"?";
    std::wstring result = text;
    LocalFree(text);
    return result;
}

// The user this test runs as (the interactive user of the machine).
std::wstring TokenUserSid() {
    HANDLE token = nullptr;
    // An empty result stands for "could not read". The caller asserts non-empty, so a missing
    // identity fails the test instead of making the "not the creating user" check pass trivially.
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return L"";
    BYTE buffer[256] = {};
    DWORD size = 0;
    std::wstring sid;
    // The SID that TOKEN_USER points at lives inside this same buffer, so it is converted to text
    // before the buffer goes out of scope. If the call fails, the result stays empty.
    if (GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size))
        sid = SidText(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
    CloseHandle(token);
    return sid;
}

// One DACL entry, reduced to what the tests compare: header type, inheritance flags, access mask
// and trustee SID as text.
struct Entry {
    BYTE type;
    BYTE flags;
    ACCESS_MASK mask;
    std::wstring sid;
};

// The descriptor of a path as the system returns it: owner, protection, entries.
struct ReadBack {
    std::wstring owner;
    bool isProtected = false;
    std::vector<Entry> entries;
};

// Reads the owner and DACL of a path from the system. A read failure is recorded as a test failure
// and yields an empty ReadBack, whose empty owner and entry list make the later expectations fail
// too. Each entry is read through the ACCESS_ALLOWED_ACE layout (header, mask, SidStart), which
// denying entries share.
ReadBack ReadDescriptor(const std::wstring& path) {
    ReadBack result;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    DWORD error = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                        &owner, nullptr, &dacl, nullptr, &descriptor);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_SUCCESS));
    if (error != ERROR_SUCCESS)
        return result;
    result.owner = SidText(owner);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    // SE_DACL_PROTECTED is set when the DACL does not take entries passed down from the parent
    // folder. Without it, the folder would pick up the temporary folder's rights.
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    result.isProtected = (control & SE_DACL_PROTECTED) != 0;
    // A null DACL leaves the entry list empty instead of being dereferenced.
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        GetAce(dacl, i, &ace);
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        result.entries.push_back({allowed->Header.AceType, allowed->Header.AceFlags, allowed->Mask,
                                  SidText(&allowed->SidStart)});
    }
    // The owner and DACL pointers point into this one descriptor buffer, so it is freed only after
    // both have been converted.
    LocalFree(descriptor);
    return result;
}

// Upstream Wine keeps no descriptors (it makes one up from the Unix mode bits), nor does a FAT
// volume: there a descriptor cannot be read back, and the program says so and goes on.
#define SKIP_WHERE_NO_ACCESS_RIGHTS(folder) \
    if (!trust::KeepsAccessRights(folder))  \
    GTEST_SKIP() << "this file system keeps no access rights (Wine, FAT): nothing to read back"

// The stored descriptor must have Administrators as owner and a protected DACL of exactly four
// allowing entries, each inherited by files and subfolders. The entries are compared by index, so
// the order in which the creator writes them is part of what is tested.
TEST(AdminFolder, ReadBackGrantsWriteToAdministratorsAndSystemOnly) {
    test_support::TempFolder temp;
    SKIP_WHERE_NO_ACCESS_RIGHTS(temp.Path());
    std::wstring folder = temp / L"{4C0FFEE0-1234-5678-9ABC-DEF012345678}.tmp";
    // GetLastError is streamed so that a failed creation reports the system's reason.
    ASSERT_TRUE(trust::CreateAdminOnlyFolder(folder)) << GetLastError();

    ReadBack back = ReadDescriptor(folder);
    EXPECT_EQ(back.owner, L"S-1-5-32-544");
    EXPECT_TRUE(back.isProtected);
    const BYTE inherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
    const ACCESS_MASK readExecute = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
    struct Expected {
        const wchar_t* sid;
        ACCESS_MASK mask;
    } expected[] = {
        {L"S-1-5-32-544", FILE_ALL_ACCESS},  // Administrators
        {L"S-1-5-18", FILE_ALL_ACCESS},      // SYSTEM
        {L"S-1-5-32-545", readExecute},      // Users
        {L"S-1-3-4", readExecute},           // OWNER RIGHTS
    };
    // This is an assertion rather than an expectation because the indexed loop below would read
    // past the vector if the count differed.
    ASSERT_EQ(back.entries.size(), ARRAYSIZE(expected));
    for (size_t i = 0; i < ARRAYSIZE(expected); ++i) {
        EXPECT_EQ(back.entries[i].type, ACCESS_ALLOWED_ACE_TYPE);
        EXPECT_EQ(back.entries[i].flags, inherit);
        EXPECT_EQ(back.entries[i].sid, expected[i].sid);
        EXPECT_EQ(back.entries[i].mask, expected[i].mask) << base::ToUtf8(expected[i].sid);
    }
    // Nobody else may write: not Users, not the user who made it, not Everyone.
    std::wstring user = TokenUserSid();
    ASSERT_FALSE(user.empty());
    for (const Entry& entry : back.entries) {
        // Only allowing entries count. A denying entry with write bits takes rights away and is
        // not a writer.
        bool mayWrite = entry.type == ACCESS_ALLOWED_ACE_TYPE && (entry.mask & kAnyWrite) != 0;
        if (entry.sid != L"S-1-5-32-544" && entry.sid != L"S-1-5-18") {
            EXPECT_FALSE(mayWrite) << base::ToUtf8(entry.sid);
        }
        EXPECT_NE(entry.sid, user);
        EXPECT_NE(entry.sid, L"S-1-1-0");
    }

    // The created folder must also pass once it is held open, both through the bare check and
    // through HoldAdminOnlyFolder. Close comes before RemoveDirectoryW so that the folder is not
    // still held while it is removed.
    trust::HeldFolder held;
    ASSERT_TRUE(held.Open(folder));
    EXPECT_EQ(held.Check(), AdminOnlyVerdict::kAdminOnly);
    EXPECT_TRUE(trust::HoldAdminOnlyFolder(held, folder, L"test"));
    held.Close();
    EXPECT_TRUE(RemoveDirectoryW(folder.c_str())) << GetLastError();
}

// Creation must refuse a path that already exists and report ERROR_ALREADY_EXISTS, instead of
// adopting an existing folder with whatever rights it already has.
TEST(AdminFolder, CreatingAnExistingFolderFails) {
    test_support::TempFolder temp;
    std::wstring folder = temp.Dir(L"there");
    EXPECT_FALSE(trust::CreateAdminOnlyFolder(folder));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
}

// Each SDDL string becomes a descriptor, and the checker's verdict is compared. Each failing case
// breaks exactly one property. A missing DACL gives kNoDacl, an unprotected DACL gives kInherited,
// and an owner other than Administrators or SYSTEM gives kForeignOwner. Any allowing entry that
// grants write to another trustee gives kWritableByOthers, including inherit-only entries and
// OWNER RIGHTS with full control.
TEST(AdminFolder, DescriptorsThatAreNotAdminOnly) {
    // D:P = protected; OICI = inherited by files and folders; IO = inherit-only; FA = full
    // control; 0x1200a9 = read and execute; BA Administrators, SY SYSTEM, BU Users, WD
    // Everyone, AU Authenticated Users, OW OWNER RIGHTS.
    const std::wstring admins = L"(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
    struct Case {
        std::wstring sddl;
        AdminOnlyVerdict verdict;
    } cases[] = {
        {L"O:BAD:P" + admins + L"(A;OICI;0x1200a9;;;BU)(A;OICI;0x1200a9;;;OW)",
         AdminOnlyVerdict::kAdminOnly},
        {L"O:SYD:P" + admins, AdminOnlyVerdict::kAdminOnly},
        // A denying entry only takes rights away.
        {L"O:BAD:P(D;OICI;FA;;;WD)" + admins, AdminOnlyVerdict::kAdminOnly},
        {L"O:BA", AdminOnlyVerdict::kNoDacl},
        {L"O:BAD:" + admins, AdminOnlyVerdict::kInherited},
        {L"O:BUD:P" + admins, AdminOnlyVerdict::kForeignOwner},
        {L"O:WDD:P" + admins, AdminOnlyVerdict::kForeignOwner},
        {L"O:BAD:P" + admins + L"(A;OICI;0x1301bf;;;BU)", AdminOnlyVerdict::kWritableByOthers},
        {L"O:BAD:P" + admins + L"(A;;0x2;;;AU)", AdminOnlyVerdict::kWritableByOthers},
        {L"O:BAD:P" + admins + L"(A;;0x40;;;BU)", AdminOnlyVerdict::kWritableByOthers},
        {L"O:BAD:P" + admins + L"(A;;WD;;;BU)", AdminOnlyVerdict::kWritableByOthers},
        // Inherit-only entries reach the files inside, which are what gets loaded.
        {L"O:BAD:P" + admins + L"(A;OICIIO;GW;;;WD)", AdminOnlyVerdict::kWritableByOthers},
        {L"O:BAD:P" + admins + L"(A;OICIIO;GA;;;CO)", AdminOnlyVerdict::kWritableByOthers},
        {L"O:BAD:P" + admins + L"(A;OICI;FA;;;OW)", AdminOnlyVerdict::kWritableByOthers},
    };
    for (const Case& row : cases) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
            row.sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
            << base::ToUtf8(row.sddl);
        EXPECT_EQ(trust::CheckAdminOnlyDescriptor(descriptor), row.verdict)
            << base::ToUtf8(row.sddl);
        // The conversion allocated the descriptor, so it is released with LocalFree once per row.
        LocalFree(descriptor);
    }
    // A null descriptor must give kUnreadable, not kNoDacl.
    EXPECT_EQ(trust::CheckAdminOnlyDescriptor(nullptr), AdminOnlyVerdict::kUnreadable);
}

// An inheriting folder, a plain file and a missing path must never be judged admin-only. The first
// two open and the missing one does not, and Check on a HeldFolder whose Open failed still answers
// something other than kAdminOnly.
TEST(AdminFolder, AnOrdinaryFolderAFileAndNothingAreRefused) {
    test_support::TempFolder temp;
    struct Case {
        std::wstring path;
        bool opens;
    } cases[] = {
        {temp.Dir(L"plain"), true},  // inherits the temporary folder's rights
        {temp.File(L"file.dll"), true},
        {temp / L"missing", false},
    };
    for (const Case& row : cases) {
        trust::HeldFolder held;
        EXPECT_EQ(held.Open(row.path), row.opens) << base::ToUtf8(row.path);
        EXPECT_NE(held.Check(), AdminOnlyVerdict::kAdminOnly) << base::ToUtf8(row.path);
    }
}

// HoldAdminOnlyFolder refuses both an ordinary folder and a missing path. The same HeldFolder is
// reused after the first refusal.
TEST(AdminFolder, WhereAccessRightsAreKeptAnOrdinaryFolderIsRefused) {
    test_support::TempFolder temp;
    SKIP_WHERE_NO_ACCESS_RIGHTS(temp.Path());
    trust::HeldFolder held;
    EXPECT_FALSE(trust::HoldAdminOnlyFolder(held, temp.Dir(L"plain"), L"test"));
    EXPECT_FALSE(trust::HoldAdminOnlyFolder(held, temp / L"missing", L"test"));
}

// While the handle is held, MoveFileW fails and the folder still checks admin-only. Leaving the
// block destroys the HeldFolder, after which the same rename succeeds, which shows that it was the
// held handle that blocked it.
TEST(AdminFolder, AHeldFolderCannotBeRenamed) {
    test_support::TempFolder temp;
    SKIP_WHERE_NO_ACCESS_RIGHTS(temp.Path());
    std::wstring folder = temp / L"held";
    std::wstring moved = temp / L"moved";
    ASSERT_TRUE(trust::CreateAdminOnlyFolder(folder));
    {
        trust::HeldFolder held;
        ASSERT_TRUE(held.Open(folder));
        EXPECT_FALSE(MoveFileW(folder.c_str(), moved.c_str()));
        EXPECT_EQ(held.Check(), AdminOnlyVerdict::kAdminOnly);
    }
    EXPECT_TRUE(MoveFileW(folder.c_str(), moved.c_str())) << GetLastError();
}

}  // namespace
