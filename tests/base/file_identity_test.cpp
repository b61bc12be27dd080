/*
 * Tests base::ExamineEntry and base::GetFileIdentity against real entries in a temporary folder:
 * plain files, folders, a hard link, a drive root, missing paths and, where the system allows, a
 * symbolic link. The identity test checks two things. Different spellings of one file (upper case,
 * short name) give equal identities, and a different file gives a different identity.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "base/file_identity.h"
#include "base/path.h"
#include "base/strings.h"
#include "tests/support/temp_folder.h"

using base::EntryKind;

TEST(FileIdentity, ExaminesWhatStandsAtAPath) {
    test_support::TempFolder folder;
    std::wstring file = folder.File(L"a.txt");
    std::wstring sub = folder.Dir(L"sub");
    std::wstring second = folder / L"second name.txt";
    // The hard link is optional; when it cannot be made, the file's expected name count drops from
    // 2 to 1.
    bool hardLink = CreateHardLinkW(second.c_str(), file.c_str(), nullptr) != 0;
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    struct Case {
        std::wstring path;
        EntryKind kind;
        // This is the link count expected through the out parameter, and it is checked only for
        // files.
        DWORD names;
    } cases[] = {
        {file, EntryKind::kPlain, hardLink ? 2u : 1u},
        {sub, EntryKind::kPlain, 1},
        {sub + L"\\", EntryKind::kPlain, 1},
        {folder.File(L"sub\\deep.bin"), EntryKind::kPlain, 1},
        {base::ToUpper(file), EntryKind::kPlain, hardLink ? 2u : 1u},
        {std::wstring(windows, 3), EntryKind::kPlain, 1},
        {folder / L"missing.txt", EntryKind::kMissing, 0},
        {folder / L"missing\\deeper.txt", EntryKind::kMissing, 0},
        {L"", EntryKind::kMissing, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(base::ToUtf8(c.path));
        // The preset of 99 lets a missing entry prove that ExamineEntry wrote 0 rather than
        // leaving the value alone.
        DWORD names = 99;
        EXPECT_EQ(base::ExamineEntry(c.path, &names), c.kind);
        // Folders report their own count of names; only a file's matters to callers.
        if (c.kind == EntryKind::kPlain && !path::DirExists(c.path)) {
            EXPECT_EQ(names, c.names);
        }
        if (c.kind == EntryKind::kMissing) {
            EXPECT_EQ(names, 0u);
        }
    }
}

TEST(FileIdentity, OneObjectHasOneIdentityWhateverTheText) {
    test_support::TempFolder folder;
    std::wstring file = folder.File(L"Long File Name.txt");
    std::wstring other = folder.File(L"other.txt");
    base::FileIdentity a, b, c;
    ASSERT_TRUE(base::GetFileIdentity(file, a));
    ASSERT_TRUE(base::GetFileIdentity(base::ToUpper(file), b));
    EXPECT_EQ(a, b);
    ASSERT_TRUE(base::GetFileIdentity(other, c));
    EXPECT_FALSE(a == c);
    wchar_t shortName[MAX_PATH] = {};
    // The short-name check runs only when the system produced a short name that differs from the
    // long one.
    DWORD length = GetShortPathNameW(file.c_str(), shortName, MAX_PATH);
    if (length > 0 && length < MAX_PATH && file != shortName) {
        ASSERT_TRUE(base::GetFileIdentity(shortName, b));
        EXPECT_EQ(a, b);
    }
    base::FileIdentity none;
    EXPECT_FALSE(base::GetFileIdentity(folder / L"missing.txt", none));
    EXPECT_FALSE(base::GetFileIdentity(L"", none));
}

// A symbolic link to a file, where the system can make one from here (Windows with the right;
// Wine's CreateSymbolicLinkW makes nothing, and the end-to-end tests make Unix links instead).
TEST(FileIdentity, AFileLinkIsALink) {
    test_support::TempFolder folder;
    std::wstring target = folder.File(L"target.txt", "user's");
    std::wstring link = folder / L"link.txt";
    // Flag 0x2 is tried first and then no flags. The test skips if both fail, or if no link exists
    // afterwards.
    if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), 0x2 /* unprivileged create */) &&
        !CreateSymbolicLinkW(link.c_str(), target.c_str(), 0))
        GTEST_SKIP() << "this system cannot make file links from here";
    if (!path::Exists(link))
        GTEST_SKIP() << "this system cannot make file links from here";
    // The link itself is reported as kLink, while its target stays kPlain.
    EXPECT_EQ(base::ExamineEntry(link), EntryKind::kLink);
    EXPECT_EQ(base::ExamineEntry(target), EntryKind::kPlain);
}
