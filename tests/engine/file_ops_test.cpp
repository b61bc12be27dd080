/*
 * Tests the engine's file removal against real files under a per-test temporary folder.
 * DeleteOrRecord and DeleteTree delete what they can and append each path that survives to a
 * Leftovers list. WriteRunOnceBatch then moves such leftovers aside, schedules them in the pending
 * renames, and leaves paths outside the install folder alone. BatchLine and RunOnceBatch turn
 * paths into cmd lines, and RegisterRunOnceBatch names the batch under the machine's RunOnce key.
 * Files are held open with chosen share modes to stand for running programs, and tests that need
 * junctions skip where the system cannot make them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/handle.h"
#include "base/path.h"
#include "base/reg_key.h"
#include "base/strings.h"
#include "engine/file_ops.h"
#include "tests/support/junction.h"
#include "tests/support/log_capture.h"
#include "tests/support/pending_renames.h"
#include "tests/support/temp_folder.h"

using path::Exists;
using test_support::TempFolder;

namespace {

// Holds a file open without delete sharing, as a running program holds its image.
base::UniqueHandle Lock(const std::wstring& path) {
    // FILE_SHARE_DELETE is missing from the share mode, so any deletion of the file fails with a
    // sharing violation while this handle stays open.
    return base::UniqueHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
}

// A batch file's bytes (it is written in the OEM code page, read here as they are).
std::string ReadBatch(const std::wstring& path) {
    base::UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    // Reads at most 1023 bytes in one call, which is enough for the short batches here. An invalid
    // handle makes ReadFile fail, leaving read at 0 and the result empty.
    char text[1024] = {};
    DWORD read = 0;
    ReadFile(file.Get(), text, sizeof(text) - 1, &read, nullptr);
    return std::string(text, read);
}

// DeleteTree's callback increments this counter, which is shared by the whole test executable, so
// each test that counts resets it first.
int g_steps = 0;
void CountStep(void*) {
    ++g_steps;
}

}  // namespace

TEST(DeleteOrRecord, RecordsWhatSurvivesOncePerCall) {
    TempFolder folder;
    engine::Leftovers leftovers;
    std::wstring plain = folder.File(L"plain.txt");
    std::wstring tree = folder.Dir(L"tree\\deep");
    folder.File(L"tree\\deep\\f.txt");
    EXPECT_TRUE(engine::DeleteOrRecord(plain, leftovers));
    // A folder holding nested content goes in one call, and it records nothing when every deletion
    // succeeds.
    EXPECT_TRUE(engine::DeleteOrRecord(path::DirName(tree), leftovers));
    EXPECT_FALSE(Exists(plain));
    EXPECT_FALSE(Exists(path::DirName(tree)));
    EXPECT_TRUE(leftovers.empty());

    std::wstring locked = folder.File(L"locked.txt");
    base::UniqueHandle hold = Lock(locked);
    // The locked file makes the call return false and is recorded exactly once.
    EXPECT_FALSE(engine::DeleteOrRecord(locked, leftovers));
    ASSERT_EQ(leftovers.size(), 1u);
    EXPECT_EQ(leftovers[0], locked);
}

TEST(DeleteTree, CallsBackOncePerFileDeletedOrNotAndNeverForFolders) {
    TempFolder folder;
    std::wstring root = folder.Dir(L"root");
    folder.File(L"root\\a.txt");
    folder.File(L"root\\sub\\b.txt");
    folder.File(L"root\\sub\\deeper\\c.txt");
    folder.Dir(L"root\\empty");
    std::wstring locked = folder.File(L"root\\sub\\locked.txt");
    engine::Leftovers leftovers;
    g_steps = 0;
    {
        base::UniqueHandle hold = Lock(locked);
        // DeleteTree still returns true although a file stayed, and the survivor is reported
        // through leftovers instead.
        EXPECT_TRUE(engine::DeleteTree(root, leftovers, &CountStep, nullptr));
    }
    // There are four files: a, b, c and locked. The locked file counts even though it stayed,
    // while the empty folder adds no step.
    EXPECT_EQ(g_steps, 4);
    EXPECT_TRUE(Exists(locked));
    EXPECT_FALSE(Exists(path::Join(root, L"a.txt")));
    EXPECT_FALSE(Exists(path::Join(root, L"sub\\deeper")));
    EXPECT_FALSE(Exists(path::Join(root, L"empty")));
    // The locked file, then the folders that could not go because of it.
    ASSERT_GE(leftovers.size(), 1u);
    EXPECT_EQ(leftovers[0], locked);

    // An empty root and a path whose last part is 260 characters both make DeleteTree return
    // false.
    EXPECT_FALSE(engine::DeleteTree(L"", leftovers));
    EXPECT_FALSE(engine::DeleteTree(path::Join(folder.Path(), std::wstring(260, L'a')), leftovers));
}

TEST(DeleteTree, RecordsAFileThatStaysThoughItsDeletionSucceeded) {
    // A program that holds a file open with delete sharing lets the deletion succeed, yet the
    // file stays until it closes it; its folder cannot go either.
    TempFolder folder;
    std::wstring root = folder.Dir(L"root");
    folder.File(L"root\\a.txt");
    std::wstring held = folder.File(L"root\\sub\\held.txt");
    folder.File(L"root\\sub\\z.txt");
    engine::Leftovers leftovers;
    {
        // Every kind of sharing is allowed, so the deletion request succeeds but the file lingers
        // until this handle closes.
        base::UniqueHandle hold(CreateFileW(held.c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(hold.IsValid());
        EXPECT_TRUE(engine::DeleteTree(root, leftovers));
        ASSERT_GE(leftovers.size(), 1u);
        EXPECT_EQ(leftovers[0], held);
        // The file is recorded once only, even though its deletion call itself succeeded.
        EXPECT_EQ(std::count(leftovers.begin(), leftovers.end(), held), 1);
    }
    EXPECT_FALSE(Exists(path::Join(root, L"a.txt")));
    EXPECT_FALSE(Exists(path::Join(root, L"sub\\z.txt")));

    // Nothing held: nothing recorded, nothing left.
    std::wstring clean = folder.Dir(L"clean");
    folder.File(L"clean\\deep\\deeper\\f.txt");
    folder.File(L"clean\\g.txt");
    engine::Leftovers none;
    // A fresh Leftovers list shows that a fully successful tree adds no entries and removes the
    // root too.
    EXPECT_TRUE(engine::DeleteTree(clean, none));
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(Exists(clean));
}

TEST(DeleteTree, NeverReachesThroughAJunction) {
    TempFolder folder;
    std::wstring userFiles = folder.Dir(L"user");
    std::wstring precious = folder.File(L"user\\precious.txt");
    std::wstring product = folder.Dir(L"product");
    folder.File(L"product\\a.dll");
    // Points a junction inside the product folder at the user's folder.
    if (!test_support::MakeJunction(path::Join(product, L"link"), userFiles))
        GTEST_SKIP() << "this system cannot make junctions";
    engine::Leftovers leftovers;
    // DeleteTree empties product without entering the junction, so the user folder's file
    // survives.
    EXPECT_TRUE(engine::DeleteTree(product, leftovers));
    EXPECT_TRUE(Exists(precious));
    EXPECT_FALSE(Exists(path::Join(product, L"a.dll")));
}

TEST(PurgeByExtension, MatchesTheWholeExtensionWithoutRegardToCase) {
    TempFolder folder;
    std::wstring upper = folder.File(L"a.TMP");
    std::wstring nested = folder.File(L"sub\\b.tmp");
    std::wstring longer = folder.File(L"a.tmp.bak");
    std::wstring other = folder.File(L"c.tmpx");
    // The extension ".tmp" matches a.TMP and the nested sub\b.tmp. It does not match a.tmp.bak,
    // whose last extension is .bak, or c.tmpx.
    EXPECT_TRUE(engine::PurgeByExtension(folder.Path(), L".tmp"));
    EXPECT_FALSE(Exists(upper));
    EXPECT_FALSE(Exists(nested));
    EXPECT_TRUE(Exists(longer));
    EXPECT_TRUE(Exists(other));
    // An empty extension or an empty folder makes the call return false.
    EXPECT_FALSE(engine::PurgeByExtension(folder.Path(), L""));
    EXPECT_FALSE(engine::PurgeByExtension(L"", L".tmp"));
}

TEST(ForceDelete, RemovesFilesAndEmptyFoldersOnly) {
    TempFolder folder;
    std::wstring readOnly = folder.File(L"ro.txt");
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    std::wstring empty = folder.Dir(L"empty");
    std::wstring full = folder.Dir(L"full");
    folder.File(L"full\\f.txt");
    // The read-only attribute does not stop the deletion, and a missing path counts as success.
    EXPECT_TRUE(engine::ForceDelete(readOnly));
    EXPECT_TRUE(engine::ForceDelete(path::Join(folder.Path(), L"missing")));
    EXPECT_TRUE(engine::ForceDelete(empty));
    // A folder with content returns false and keeps its file, because ForceDelete removes only
    // empty folders.
    EXPECT_FALSE(engine::ForceDelete(full));
    EXPECT_TRUE(Exists(path::Join(full, L"f.txt")));
}

TEST(MoveToTemp, MovesAFileOnTheWindowsDriveIntoTheTemporaryFolder) {
    TempFolder folder;
    std::wstring file = folder.File(L"moved.txt", "content");
    std::wstring moved;
    // The file sits in a TempFolder, so it is on the same drive as the temporary folder it moves
    // to.
    ASSERT_TRUE(engine::MoveToTemp(file, moved));
    EXPECT_FALSE(Exists(file));
    EXPECT_TRUE(Exists(moved));
    EXPECT_TRUE(base::EqualsNoCase(path::DirName(moved), path::TempDir()));
    std::wstring name = path::FileName(moved);
    // A braced GUID is 36 characters plus 2 braces, 38 in all, and ".tmp" adds 4, giving 42.
    EXPECT_EQ(name.size(), 38u + 4u);  // "{GUID}.tmp"
    EXPECT_TRUE(base::EndsWithNoCase(name, L".tmp"));
    DeleteFileW(moved.c_str());

    EXPECT_FALSE(engine::MoveToTemp(path::Join(folder.Path(), L"missing"), moved));
    // On failure the out parameter is cleared rather than keeping the previous move's path.
    EXPECT_TRUE(moved.empty());
}

TEST(BatchLine, FormatsTheThreeCommandsForCmd) {
    using Command = engine::RunOnceBatch::Command;
    // Each case gives the exact bytes expected. Every line ends with a blank and then CRLF, a % is
    // doubled to %%, and an empty string means the path cannot be written as a line at all.
    struct Case {
        Command command;
        std::wstring path;
        std::string line;
    } cases[] = {
        {Command::kDeleteFile, L"C:\\a b\\x.txt", "del /q \"C:\\a b\\x.txt\" \r\n"},
        {Command::kRemoveTree, L"C:\\Apps\\Wp", "rd /s /q \"C:\\Apps\\Wp\" \r\n"},
        {Command::kRemoveEmptyFolder, L"D:\\.temp", "rd /q \"D:\\.temp\" \r\n"},
        // cmd expands %...% even inside quotes.
        {Command::kDeleteFile, L"C:\\50%off\\%PATH%.txt",
         "del /q \"C:\\50%%off\\%%PATH%%.txt\" \r\n"},
        // A line break would start a command of its own.
        {Command::kDeleteFile, L"C:\\a\r\nrd /s /q C:\\x", ""},
        // No OEM code page holds this character, and a missing file has no short name.
        {Command::kDeleteFile, L"C:\\missing\\\U0001F600.txt", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(engine::BatchLine(c.command, c.path), c.line);
    }
}

TEST(BatchLine, NamesAFileTheCodePageCannotHoldByItsShortNameOrNotAtAll) {
    TempFolder folder;
    std::wstring file = folder.File(L"\U0001F600 emoji name.txt");
    // The emoji fits no OEM code page, so BatchLine must fall back to the file's 8.3 short path.
    // An empty line means the volume gives no short name.
    std::string line = engine::BatchLine(engine::RunOnceBatch::Command::kDeleteFile, file);
    if (line.empty())
        GTEST_SKIP() << "no 8.3 name on this volume: the file is left to the pending deletion";
    for (char c : line)
        EXPECT_TRUE(static_cast<unsigned char>(c) < 0x80 && c != '?') << line;
    // Takes the text between the first pair of quotes as the short path, then expands it to check
    // that it names the same file.
    std::string quoted = line.substr(line.find('"') + 1);
    std::wstring shortPath = base::FromAnsi(quoted.substr(0, quoted.find('"')));
    wchar_t longPath[MAX_PATH] = {};
    GetLongPathNameW(shortPath.c_str(), longPath, MAX_PATH);
    EXPECT_TRUE(base::EqualsNoCase(longPath, file));
}

TEST(WriteRunOnceBatch, LeavesPathsOutsideTheInstallFolderAlone) {
    TempFolder folder;
    std::wstring installDir = folder.Dir(L"install");
    std::wstring outside = folder.File(L"user\\notes.txt");
    std::wstring outsideFolder = folder.Dir(L"user\\photos");
    std::wstring sibling = folder.File(L"installOld\\x.exe");
    // installOld shares the string prefix "install" yet lies outside that folder, so it checks
    // containment by whole path components.
    engine::Leftovers leftovers = {outside, outsideFolder, sibling};
    EXPECT_TRUE(engine::WriteRunOnceBatch(leftovers, installDir));
    // The list is emptied even though every path in it was left alone.
    EXPECT_TRUE(leftovers.empty());
    EXPECT_TRUE(Exists(outside));
    EXPECT_TRUE(Exists(outsideFolder));
    EXPECT_TRUE(Exists(sibling));
    EXPECT_FALSE(Exists(installDir));  // empty by now, so it went
}

TEST(WriteRunOnceBatch, MovesALockedFileAsideAndSchedulesIt) {
    TempFolder folder;
    std::wstring installDir = folder.Dir(L"install");
    // A running program's image can be renamed but not deleted: share delete, no delete access.
    std::wstring image = folder.File(L"install\\kestiwp.exe");
    base::UniqueHandle hold(CreateFileW(image.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        0, nullptr));
    engine::Leftovers leftovers = {image};
    test_support::LogCapture log;
    EXPECT_TRUE(engine::WriteRunOnceBatch(leftovers, installDir));
    EXPECT_FALSE(Exists(image));
    std::wstring text = log.Text();
    // Parses the log line "cut <image> to <moved> success". The 4 added twice is the length of
    // "cut " and of " to ".
    size_t cut = text.find(L"cut " + image + L" to ");
    ASSERT_NE(cut, std::wstring::npos) << base::ToUtf8(text);
    size_t start = cut + 4 + image.size() + 4;
    std::wstring moved = text.substr(start, text.find(L" success", start) - start);
    // The moved file must be named in the pending renames so the system deletes it at the next
    // start.
    EXPECT_TRUE(test_support::IsNamedInPendingRenames(moved)) << base::ToUtf8(moved);
    // Releases the hold so the moved file can be deleted right away, instead of waiting for the
    // next start.
    hold.Reset();
    DeleteFileW(moved.c_str());
}

TEST(WriteRunOnceBatch, SchedulesAMovedFolderWithEverythingInIt) {
    TempFolder folder;
    std::wstring installDir = folder.Dir(L"install");
    std::wstring config = folder.Dir(L"install\\Config");
    folder.File(L"install\\Config\\deep\\left.dat");
    engine::Leftovers leftovers = {config};
    test_support::LogCapture log;
    EXPECT_TRUE(engine::WriteRunOnceBatch(leftovers, installDir));
    EXPECT_FALSE(Exists(config));
    std::wstring text = log.Text();
    size_t cut = text.find(L"cut " + config + L" to ");
    ASSERT_NE(cut, std::wstring::npos) << base::ToUtf8(text);
    size_t start = cut + 4 + config.size() + 4;
    std::wstring moved = text.substr(start, text.find(L" success", start) - start);
    // Children before their folder: the system deletes them in this order at the next start.
    for (const wchar_t* relative : {L"\\deep\\left.dat", L"\\deep", L""})
        EXPECT_TRUE(test_support::IsNamedInPendingRenames(moved + relative))
            << base::ToUtf8(moved + relative);
    // Removes the moved tree now, since the scheduled deletion would only run at the next start.
    test_support::RemoveTree(moved);
}

TEST(RunOnceBatch, CreatesItsFileOnTheFirstLineOnly) {
    using Command = engine::RunOnceBatch::Command;
    std::wstring path;
    {
        engine::RunOnceBatch batch;
        // A line that cannot be written creates nothing.
        EXPECT_FALSE(batch.AddLine(Command::kDeleteFile, L"C:\\a\nb"));
        EXPECT_FALSE(batch.IsCreated());
        // The first line that can be written creates the file.
        ASSERT_TRUE(batch.AddLine(Command::kDeleteFile, L"C:\\Apps\\Wp\\a.dll"));
        ASSERT_TRUE(batch.AddLine(Command::kRemoveTree, L"C:\\Apps\\Wp\\Config"));
        // The path exists only once a line has created the file.
        path = batch.Path();
        // A line naming the batch itself is formatted like any other, and the test uses it as the
        // expected last line.
        EXPECT_TRUE(batch.AddLine(Command::kDeleteFile, path));
    }
    std::wstring name = path::FileName(path);
    // The name pattern vrn*.bat in the temporary folder is the one RunOnceBatchValues looks for.
    EXPECT_TRUE(base::StartsWithNoCase(name, L"vrn")) << base::ToUtf8(name);
    EXPECT_TRUE(base::EndsWithNoCase(name, L".bat")) << base::ToUtf8(name);
    EXPECT_TRUE(base::EqualsNoCase(path::DirName(path), path::TempDir()));
    std::string expected =
        "del /q \"C:\\Apps\\Wp\\a.dll\" \r\nrd /s /q \"C:\\Apps\\Wp\\Config\" \r\n" +
        engine::BatchLine(Command::kDeleteFile, path);
    // The content is the lines in the order they were added, with nothing written for the rejected
    // first line.
    EXPECT_EQ(ReadBatch(path), expected);
    DeleteFileW(path.c_str());
}

TEST(WriteRunOnceBatch, NeverMovesOrSchedulesALinkOrAFolderHoldingOne) {
    TempFolder folder;
    std::wstring installDir = folder.Dir(L"install");
    std::wstring userFiles = folder.Dir(L"user");
    std::wstring precious = folder.File(L"user\\precious.txt");
    std::wstring link = path::Join(installDir, L"net");
    std::wstring holder = folder.Dir(L"install\\Config");
    if (!test_support::MakeJunction(link, userFiles) ||
        !test_support::MakeJunction(path::Join(holder, L"docs"), userFiles))
        GTEST_SKIP() << "this system cannot make junctions";
    // The first leftover is a junction itself, and the second is a real folder that holds one.
    engine::Leftovers leftovers = {link, holder};
    EXPECT_TRUE(engine::WriteRunOnceBatch(leftovers, installDir));
    // Neither path is moved or scheduled, so the user's file stays reachable and intact.
    EXPECT_TRUE(Exists(link));
    EXPECT_TRUE(Exists(holder));
    EXPECT_TRUE(Exists(precious));
    EXPECT_FALSE(test_support::IsNamedInPendingRenames(link));
    EXPECT_FALSE(test_support::IsNamedInPendingRenames(holder));
}

namespace {

// This helper and the registration test both open this key in the 32-bit registry view through
// KEY_WOW64_32KEY.
constexpr wchar_t kRunOnceKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// The names of the RunOnce values that look like ours ("vrn*.bat").
std::vector<std::wstring> RunOnceBatchValues() {
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, KEY_READ | KEY_WOW64_32KEY, &key) !=
        ERROR_SUCCESS)
        return names;
    wchar_t name[256];
    // Enumerates values by index until RegEnumValueW fails. Reaching the end is one such failure,
    // and it returns ERROR_NO_MORE_ITEMS.
    for (DWORD i = 0;; ++i) {
        DWORD chars = 256;
        if (RegEnumValueW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        if (base::StartsWithNoCase(name, L"vrn") && base::EndsWithNoCase(name, L".bat"))
            names.push_back(name);
    }
    RegCloseKey(key);
    return names;
}

}  // namespace

TEST(WriteRunOnceBatch, WithNothingLeftWritesNoBatchAndSchedulesTheDriveTemporaryFolder) {
    TempFolder folder;
    std::wstring installDir = folder.Dir(L"install");
    // A snapshot taken before the call, so the test can check that no new RunOnce batch value
    // appears.
    std::vector<std::wstring> before = RunOnceBatchValues();
    engine::Leftovers leftovers;
    test_support::LogCapture log;
    EXPECT_TRUE(engine::WriteRunOnceBatch(leftovers, installDir));
    // Scheduled whether or not the folder is there.
    std::wstring driveTemp = installDir.substr(0, 1) + L":\\.temp";
    EXPECT_TRUE(test_support::IsNamedInPendingRenames(driveTemp));
    EXPECT_NE(log.Text().find(L"write " + driveTemp + L" to pending success"), std::wstring::npos)
        << base::ToUtf8(log.Text());
    // No runonce entry appears in the log, and the registry values equal the earlier snapshot.
    EXPECT_EQ(log.Text().find(L"runonce"), std::wstring::npos) << base::ToUtf8(log.Text());
    EXPECT_EQ(RunOnceBatchValues(), before);
    // With nothing left inside it, the install folder itself is gone.
    EXPECT_FALSE(Exists(installDir));
}

TEST(RegisterRunOnceBatch, EndsTheBatchWithItsOwnDeletionAndNamesItsPlainPath) {
    using Command = engine::RunOnceBatch::Command;
    engine::RunOnceBatch unused;
    // A batch that never received a line has no file, so registering it returns false.
    EXPECT_FALSE(engine::RegisterRunOnceBatch(unused));

    engine::RunOnceBatch batch;
    ASSERT_TRUE(batch.AddLine(Command::kDeleteFile, L"C:\\Apps\\Wp\\a.dll"));
    std::wstring path = batch.Path();
    std::wstring name = path::FileName(path);
    ASSERT_TRUE(engine::RegisterRunOnceBatch(batch));
    batch.Close();

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunOnceKey, 0,
                            KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_32KEY, &key),
              ERROR_SUCCESS);
    DWORD type = 0;
    DWORD bytes = 0;
    // The first query, with no buffer, returns the type and the size in bytes. The second query
    // fills a string of that size.
    RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &bytes);
    std::wstring data(bytes / sizeof(wchar_t), L'\0');
    RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()),
                     &bytes);
    // Deletes the value at once, so the batch never actually runs at the next start.
    RegDeleteValueW(key, name.c_str());
    RegCloseKey(key);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // The plain path, not quoted (the batch lives in the temporary folder, whose path holds no
    // blank here). The system adds the terminator the program leaves out.
    ASSERT_EQ(path.find(L' '), std::wstring::npos) << base::ToUtf8(path);
    // Strips the trailing NULs so only the stored path is compared.
    while (!data.empty() && data.back() == L'\0')
        data.pop_back();
    EXPECT_EQ(data, path);

    std::string content = ReadBatch(path);
    std::string last = engine::BatchLine(Command::kDeleteFile, path);
    ASSERT_GE(content.size(), last.size());
    // Registration must end the batch with a line deleting its own file, formatted exactly as
    // BatchLine formats a kDeleteFile line.
    EXPECT_EQ(content.substr(content.size() - last.size()), last);
    DeleteFileW(path.c_str());
}
