/*
 * Exercises the tree walker and the deletion helpers on real folders. MakeTree builds a small
 * fixed tree; each test runs WalkTree or a removal over it and compares what was visited, reported
 * or still exists with a per-case table. Lock stands in for a running program by holding a file
 * open without delete sharing, which is how the locked cases force failures. The last test plants
 * a junction, and possibly a file symbolic link, to user files inside a product folder. It checks
 * that neither walking nor any removal passes through them.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/file_tree.h"
#include "base/handle.h"
#include "base/path.h"
#include "base/strings.h"
#include "tests/support/junction.h"
#include "tests/support/log_capture.h"
#include "tests/support/pending_renames.h"
#include "tests/support/temp_folder.h"

namespace {

using test_support::TempFolder;

// Holds a file open without delete sharing, as a running program holds its image.
base::UniqueHandle Lock(const std::wstring& path) {
    // Only FILE_SHARE_READ is granted, so deleting or renaming the file from elsewhere fails while
    // the handle lives.
    return base::UniqueHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
}

// root\a.txt, root\b.tmp, root\sub\c.txt, root\sub\deep\d.tmp, root\skip\e.txt, root\empty
std::wstring MakeTree(const TempFolder& folder) {
    for (const wchar_t* file : {L"root\\a.txt", L"root\\b.tmp", L"root\\sub\\c.txt",
                                L"root\\sub\\deep\\d.tmp", L"root\\skip\\e.txt"})
        folder.File(file);
    folder.Dir(L"root\\empty");
    return folder / L"root";
}

std::wstring Relative(const std::wstring& root, const std::wstring& path) {
    // Strips the root and the separator after it: root\sub\c.txt becomes sub\c.txt, and the root
    // itself becomes an empty string.
    return path.size() > root.size() ? path.substr(root.size() + 1) : std::wstring();
}

bool EndsWithName(const base::TreeEntry& entry, const wchar_t* name) {
    // Compares the entry's own name, not its path, ignoring case.
    return base::EqualsNoCase(entry.data.cFileName, name);
}

}  // namespace

TEST(WalkTree, VisitsWhatItsOptionsSay) {
    TempFolder folder;
    std::wstring root = MakeTree(folder);
    using Visit = std::function<base::WalkStep(const base::TreeEntry&)>;
    auto all = [](const base::TreeEntry&) { return base::WalkStep::kNext; };
    struct Case {
        const char* name;
        const wchar_t* pattern;
        // static_cast<size_t>(-1) means no limit. With root.size() + 4, root\sub sits exactly at
        // the limit, and like the longer root\skip and root\empty it is listed but not entered.
        size_t maxPath;
        Visit visit;
        std::set<std::wstring> visited;
        bool completed;
    } cases[] = {
        {"everything",
         L"*",
         static_cast<size_t>(-1),
         all,
         {L"a.txt", L"b.tmp", L"sub", L"sub\\c.txt", L"sub\\deep", L"sub\\deep\\d.tmp", L"skip",
          L"skip\\e.txt", L"empty"},
         true},
        // The pattern holds in every folder: a folder it does not match is not entered.
        {"pattern", L"*.tmp", static_cast<size_t>(-1), all, {L"b.tmp"}, true},
        {"skipped folder",
         L"*",
         static_cast<size_t>(-1),
         [](const base::TreeEntry& entry) {
             // The skip folder is still visited, but its e.txt is not.
             return EndsWithName(entry, L"skip") ? base::WalkStep::kSkip : base::WalkStep::kNext;
         },
         {L"a.txt", L"b.tmp", L"sub", L"sub\\c.txt", L"sub\\deep", L"sub\\deep\\d.tmp", L"skip",
          L"empty"},
         true},
        // Folders whose path reaches the limit are listed, not entered.
        {"too long to enter",
         L"*",
         root.size() + 4,
         all,
         {L"a.txt", L"b.tmp", L"sub", L"skip", L"empty"},
         true},
        // At the first entry, whichever the system lists first.
        {"stopped",
         L"*",
         static_cast<size_t>(-1),
         [](const base::TreeEntry&) { return base::WalkStep::kStop; },
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<std::wstring> visited;
        std::vector<std::wstring> open;  // the folders entered and not yet left
        std::vector<std::wstring> left;
        base::TreeWalk walk;
        walk.pattern = c.pattern;
        walk.maxPath = c.maxPath;
        // enter and leave push and pop one stack, so a mismatched or unpaired leave fails at once.
        walk.enter = [&](const std::wstring& dir) { open.push_back(dir); };
        walk.leave = [&](const std::wstring& dir) {
            ASSERT_FALSE(open.empty());
            EXPECT_EQ(open.back(), dir);  // in pairs, innermost first
            open.pop_back();
            left.push_back(Relative(root, dir));
        };
        walk.visit = [&](const base::TreeEntry& entry) {
            std::wstring relative = Relative(root, entry.path);
            // Depth counts separators in the relative path, so top-level entries are depth 0 and
            // sub\deep\d.tmp is depth 2.
            EXPECT_EQ(entry.depth, std::count(relative.begin(), relative.end(), L'\\'));
            EXPECT_FALSE(entry.link);
            EXPECT_EQ(entry.folder, path::DirExists(entry.path));
            // Each visit must happen while its parent is the innermost entered folder.
            EXPECT_EQ(open.back(), path::DirName(entry.path));  // inside its entered folder
            visited.insert(relative);
            return c.visit(entry);
        };
        EXPECT_EQ(base::WalkTree(root, walk), c.completed);
        // A stopped walk returns false, and exactly one entry is visited before the stop.
        if (c.completed)
            EXPECT_EQ(visited, c.visited);
        else
            EXPECT_EQ(visited.size(), 1u);
        if (c.completed) {
            EXPECT_TRUE(open.empty());
            // The root's leave comes last, recorded as an empty relative path.
            EXPECT_EQ(left.back(), L"");  // the walked folder last
        }
    }
    // Nothing to walk: no call at all.
    base::TreeWalk none;
    none.visit = [](const base::TreeEntry&) -> base::WalkStep {
        ADD_FAILURE();
        return base::WalkStep::kNext;
    };
    EXPECT_FALSE(base::WalkTree(L"", none));
    // With a limit equal to the root's own length, the root is too long to enter. WalkTree then
    // returns false without calling visit.
    none.maxPath = root.size();
    EXPECT_FALSE(base::WalkTree(root, none));
}

TEST(RemoveTree, RemovesWhatItsOptionsSayAndGoesOnPastFailures) {
    // Each case sets the removal's options, runs it on a fresh tree and lists what must remain.
    // The expected result is true only in the case where nothing remains.
    struct Case {
        const char* name;
        std::function<void(base::TreeRemoval&)> options;
        const wchar_t* locked;  // held open during the removal
        // These are the relative paths that must still exist afterwards. An empty string is the
        // root, which stays whenever anything inside it stays.
        std::set<std::wstring> staying;
        bool result;
    } cases[] = {
        {"everything", [](base::TreeRemoval&) {}, nullptr, {}, true},
        {"skipped files",
         [](base::TreeRemoval& removal) {
             removal.skip = [](const base::TreeEntry& entry) {
                 return base::EndsWithNoCase(entry.path, L".tmp");
             };
         },
         nullptr,
         {L"", L"b.tmp", L"sub", L"sub\\deep", L"sub\\deep\\d.tmp"},
         false},
        {"skipped folder",
         [](base::TreeRemoval& removal) {
             removal.skip = [](const base::TreeEntry& entry) {
                 return EndsWithName(entry, L"skip");
             };
         },
         nullptr,
         {L"", L"skip", L"skip\\e.txt"},
         false},
        // The rest still goes.
        {"a locked file",
         [](base::TreeRemoval&) {},
         L"sub\\c.txt",
         {L"", L"sub", L"sub\\c.txt"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        std::wstring root = MakeTree(folder);
        // Read-only, hidden and system files go too.
        SetFileAttributesW((folder / L"root\\a.txt").c_str(), FILE_ATTRIBUTE_READONLY);
        SetFileAttributesW((folder / L"root\\sub\\deep\\d.tmp").c_str(),
                           FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        base::TreeRemoval removal;
        c.options(removal);
        std::set<std::wstring> reported, failed;
        // Progress is reported only for files, once per file, and a false flag marks a failure.
        // Skipped files never appear among the failures, since only the locked file is expected
        // there.
        removal.progress = [&](const base::TreeEntry& entry, bool removed) {
            EXPECT_FALSE(entry.folder);
            EXPECT_TRUE(reported.insert(Relative(root, entry.path)).second);  // once each
            if (!removed)
                failed.insert(Relative(root, entry.path));
        };
        base::UniqueHandle hold;
        if (c.locked)
            hold = Lock(path::Join(root, c.locked));
        EXPECT_EQ(base::RemoveTree(root, removal), c.result);
        hold.Reset();

        std::set<std::wstring> staying;
        for (const wchar_t* relative :
             {L"", L"a.txt", L"b.tmp", L"sub", L"sub\\c.txt", L"sub\\deep", L"sub\\deep\\d.tmp",
              L"skip", L"skip\\e.txt", L"empty"}) {
            // An empty relative name stands for the root itself.
            if (path::Exists(*relative ? path::Join(root, relative) : root))
                staying.insert(relative);
        }
        EXPECT_EQ(staying, c.staying);
        EXPECT_EQ(failed, c.locked ? std::set<std::wstring>{c.locked} : std::set<std::wstring>{});
    }
}

// The two deletions of a single file: by path, made normal when refused; and through one handle
// of the file itself, made normal through it.
TEST(FileDeletion, DeletesWhateverItsAttributes) {
    TempFolder folder;
    struct Case {
        const char* name;
        // Both deleters share one signature, and each must return true and leave nothing, whatever
        // the attributes.
        bool (*remove)(const std::wstring&);
    } cases[] = {{"DeleteFileMadeNormal", &base::DeleteFileMadeNormal},
                 {"DeleteFileItself", &base::DeleteFileItself}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (DWORD attributes : {DWORD{FILE_ATTRIBUTE_NORMAL}, DWORD{FILE_ATTRIBUTE_READONLY},
                                 DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
                                 DWORD{FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN}}) {
            SCOPED_TRACE(attributes);
            // The file is recreated each round because the previous round deleted it.
            std::wstring file = folder.File(L"f.txt");
            SetFileAttributesW(file.c_str(), attributes);
            EXPECT_TRUE(c.remove(file));
            EXPECT_TRUE(base::IsGone(file));
        }
        // A missing file counts as a failure for both deleters.
        EXPECT_FALSE(c.remove(folder / L"missing.txt"));
    }
}

TEST(DeleteFileItself, RefusesWhatItCannotCheckOrRemove) {
    TempFolder folder;
    EXPECT_FALSE(base::DeleteFileItself(L""));
    std::wstring dir = folder.Dir(L"empty");
    // A folder is refused, even when empty, and it stays in place.
    EXPECT_FALSE(base::DeleteFileItself(dir));
    EXPECT_TRUE(path::DirExists(dir));
    // Held without delete sharing: refused, and its attributes left as they were.
    std::wstring locked = folder.File(L"locked.txt");
    SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_HIDDEN);
    DWORD before = GetFileAttributesW(locked.c_str());
    {
        base::UniqueHandle hold = Lock(locked);
        EXPECT_FALSE(base::DeleteFileItself(locked));
    }
    // The hidden attribute must not be cleared by a deletion that then fails.
    EXPECT_EQ(GetFileAttributesW(locked.c_str()), before);
}

TEST(DeleteOrSchedule, DeletesMissingReadOnlyAndSchedulesLocked) {
    TempFolder folder;
    // Having nothing to delete counts as success.
    EXPECT_TRUE(base::DeleteOrSchedule(path::Join(folder.Path(), L"missing.txt")));

    std::wstring readOnly = folder.File(L"ro.txt");
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(base::DeleteOrSchedule(readOnly));
    EXPECT_FALSE(path::Exists(readOnly));

    std::wstring locked = folder.File(L"locked.txt");
    test_support::LogCapture log;
    {
        base::UniqueHandle hold = Lock(locked);
        // The held file cannot go now. The call returns false, and the file is then named in the
        // system's pending renames with exactly one failure line in the log.
        EXPECT_FALSE(base::DeleteOrSchedule(locked));
    }
    EXPECT_TRUE(path::Exists(locked));
    EXPECT_TRUE(test_support::IsNamedInPendingRenames(locked));
    EXPECT_EQ(log.Count(L"delete " + locked + L" failed, error="), 1);
}

TEST(RemoveFolderRecursive, RemovesReadOnlyContentAndRefusesShortOrMissingPaths) {
    TempFolder folder;
    std::wstring root = folder.Dir(L"copy");
    std::wstring file = folder.File(L"copy\\sub\\Uninstall.exe");
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
    // Read-only attributes on the folder and on a nested file must not stop the removal.
    SetFileAttributesW(root.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(base::RemoveFolderRecursive(root));
    EXPECT_FALSE(path::Exists(root));
    // Once the folder is gone, the same path is refused, as are a drive root and an empty path.
    EXPECT_FALSE(base::RemoveFolderRecursive(root));
    EXPECT_FALSE(base::RemoveFolderRecursive(L"C:\\"));
    EXPECT_FALSE(base::RemoveFolderRecursive(L""));

    std::wstring busy = folder.Dir(L"busy");
    std::wstring held = folder.File(L"busy\\held.txt");
    base::UniqueHandle hold = Lock(held);
    // A single held file makes the whole removal return false.
    EXPECT_FALSE(base::RemoveFolderRecursive(busy));
}

// A link inside a tree: the walk lists it and does not enter it, and every removal takes the
// link away and leaves what it points to as it was.
TEST(FileTree, NeverReachesThroughALink) {
    TempFolder folder;
    std::wstring userFiles = folder.Dir(L"user");
    std::wstring precious = folder.File(L"user\\precious.txt");
    std::wstring userFile = folder.File(L"user\\letter.txt");
    std::wstring product = folder / L"product";
    std::wstring link = path::Join(product, L"link");
    std::wstring fileLink = path::Join(product, L"letter.lnk.txt");

    // Makes the product folder again: a file, a junction to the user's folder and, where the
    // system can make one, a symbolic link to a user's file.
    bool withFileLink = false;
    // Can be called again after a removal. It returns false only when the junction cannot be made,
    // and it records in withFileLink whether the file link exists.
    auto makeProduct = [&]() {
        folder.File(L"product\\a.dll");
        if (!path::Exists(link) && !test_support::MakeJunction(link, userFiles))
            return false;
        withFileLink = path::Exists(fileLink) ||
                       CreateSymbolicLinkW(fileLink.c_str(), userFile.c_str(), 0x2) ||
                       CreateSymbolicLinkW(fileLink.c_str(), userFile.c_str(), 0);
        return true;
    };
    if (!makeProduct())
        GTEST_SKIP() << "this system cannot make junctions";

    // The walk itself.
    for (base::LinkCheck check : {base::LinkCheck::kAttributes, base::LinkCheck::kExamine}) {
        // With both link checks, each link must be listed and never marked as a folder, and no
        // path beneath the junction may be visited.
        std::set<std::wstring> links;
        base::TreeWalk walk;
        walk.links = check;
        walk.visit = [&](const base::TreeEntry& entry) {
            EXPECT_FALSE(base::StartsWithNoCase(entry.path, link + L"\\")) << "entered the link";
            if (entry.link)
                links.insert(entry.path);
            EXPECT_FALSE(entry.link && entry.folder);
            return base::WalkStep::kNext;
        };
        EXPECT_TRUE(base::WalkTree(product, walk));
        EXPECT_EQ(links.count(link), 1u);
        if (withFileLink) {
            EXPECT_EQ(links.count(fileLink), 1u);
        }
    }
    // ContainsLink finds the junction inside the product folder.
    EXPECT_TRUE(base::ContainsLink(product));

    struct Case {
        const char* name;
        // A captureless lambda converts to this pointer type, which lets RemoveTree with default
        // options join the table.
        bool (*remove)(const std::wstring&);
    } cases[] = {
        {"ShellDeleteFolder", &base::ShellDeleteFolder},
        {"PurgeFolder", &base::PurgeFolder},
        {"RemoveFolderRecursive", &base::RemoveFolderRecursive},
        {"RemoveTree", [](const std::wstring& dir) { return base::RemoveTree(dir, {}); }},
    };
    if (withFileLink) {
        // A file link is removed as the link by the removals above; the one-handle deletion of
        // plain files does not take it (nor, through it, the user's file).
        base::DeleteFileItself(fileLink);
        EXPECT_TRUE(path::Exists(userFile));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each removal needs the product folder rebuilt, because the previous removal deleted it.
        ASSERT_TRUE(makeProduct());
        c.remove(product);
        // The user's files must survive, while the product folder, its file and the junction must
        // all be gone.
        EXPECT_TRUE(path::Exists(precious));
        EXPECT_TRUE(path::Exists(userFile));
        EXPECT_FALSE(path::Exists(path::Join(product, L"a.dll")));
        EXPECT_FALSE(path::Exists(link));
        EXPECT_FALSE(path::Exists(product));
    }
}
