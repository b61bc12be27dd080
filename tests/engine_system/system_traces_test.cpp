// The product's traces outside its install folder: services, autorun values and task, shortcuts,
// the uninstall entry, registered files and the legacy uninstaller.
#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>
#include <taskschd.h>

#include "base/com.h"
#include "base/com_ptr.h"
#include "base/path.h"
#include "base/reg_key.h"
#include "engine/autorun.h"
#include "engine/services.h"
#include "engine/shortcuts.h"
#include "engine/uninstall_registry.h"
#include "sysinfo/os_version.h"
#include "tests/engine_system/test_support.h"

namespace {

// ---- names taken from registry lists --------------------------------------------------------

// ---- services ----------------------------------------------------------------------------

class ServiceTest : public testing::Test {
  protected:
    // The single service name every test here creates and removes; TearDown deletes any service
    // left under it so that one failing test does not leak it into the next.
    static constexpr wchar_t kName[] = L"EngineSystemTestSvc";

    // Opening the manager with full access needs administrator rights; the assertion stops the
    // test and shows the Windows error code.
    void SetUp() override {
        manager_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        ASSERT_NE(manager_, nullptr) << GetLastError();
    }
    // Removes the service if a test left it behind, then releases the manager handle from SetUp.
    // This runs even when the test already deleted the service, in which case OpenServiceW simply
    // fails.
    void TearDown() override {
        SC_HANDLE service = OpenServiceW(manager_, kName, SERVICE_ALL_ACCESS);
        if (service) {
            DeleteService(service);
            CloseServiceHandle(service);
        }
        CloseServiceHandle(manager_);
    }
    // Registers a demand-start, own-process service whose binary path is the quoted fixture
    // executable, so a path with spaces stays one path. The service is never started, so tests
    // always meet it stopped. On failure the error stays in GetLastError for the caller's message.
    bool Create() {
        std::wstring binary = L"\"" + test::FixtureBinary(L"fixture_program_unsigned.exe") + L"\"";
        SC_HANDLE service =
            CreateServiceW(manager_, kName, kName, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                           SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, binary.c_str(), nullptr,
                           nullptr, nullptr, nullptr, nullptr);
        if (!service)
            return false;
        CloseServiceHandle(service);
        return true;
    }
    // Looks the service up with only query-status rights, which is all that is needed to tell
    // whether it is still registered.
    bool Exists() {
        SC_HANDLE service = OpenServiceW(manager_, kName, SERVICE_QUERY_STATUS);
        if (!service)
            return false;
        CloseServiceHandle(service);
        return true;
    }

    SC_HANDLE manager_ = nullptr;
};

// A freshly created service has never run, so Stop must report failure; Delete must still succeed
// on its own and leave nothing behind.
TEST_F(ServiceTest, StopOfAStoppedServiceFailsAndDeleteStillRemovesIt) {
    ASSERT_TRUE(Create()) << GetLastError();
    engine::ServiceController controller(kName);
    EXPECT_FALSE(controller.Stop());
    EXPECT_TRUE(controller.Delete());
    EXPECT_FALSE(Exists());
}

// With no service of this name, Stop, Delete and the combined call all answer false.
TEST_F(ServiceTest, AMissingServiceFailsQuietly) {
    engine::ServiceController controller(kName);
    EXPECT_FALSE(controller.Stop());
    EXPECT_FALSE(controller.Delete());
    EXPECT_FALSE(engine::StopAndDeleteService(kName));
}

// The combined call's answer follows the deletion: the stop fails on the never-started service,
// yet the result is true because the service is gone.
TEST_F(ServiceTest, StopAndDeleteAnswersTheDeletion) {
    ASSERT_TRUE(Create()) << GetLastError();
    EXPECT_TRUE(engine::StopAndDeleteService(kName));
    EXPECT_FALSE(Exists());
}

// ---- autorun -----------------------------------------------------------------------------

TEST(Autorun, DeleteAutorunValueRemovesTheUserAndTheMachineValue) {
    // The same value is written under the current user's and the local machine's Run key, both in
    // the 32-bit view.
    const wchar_t kName[] = L"engine-system-test-autorun";
    test_support::RegistryScope user(HKEY_CURRENT_USER, engine::kRunKey, base::RegView::k32);
    test_support::RegistryScope machine(HKEY_LOCAL_MACHINE, engine::kRunKey, base::RegView::k32);
    user.SetString(kName, L"C:\\x.exe");
    machine.SetString(kName, L"C:\\x.exe");
    ASSERT_TRUE(test::ValueExists(HKEY_CURRENT_USER, engine::kRunKey, kName));
    ASSERT_TRUE(test::ValueExists(HKEY_LOCAL_MACHINE, engine::kRunKey, kName));

    engine::Autorun autorun;
    // One call removes both values and answers 1; the repeated call at the end shows that a
    // missing value also answers 1.
    EXPECT_EQ(autorun.DeleteAutorunValue(kName), 1);
    EXPECT_FALSE(test::ValueExists(HKEY_CURRENT_USER, engine::kRunKey, kName));
    EXPECT_FALSE(test::ValueExists(HKEY_LOCAL_MACHINE, engine::kRunKey, kName));
    // Nothing left to delete is no failure.
    EXPECT_EQ(autorun.DeleteAutorunValue(kName), 1);
}

// Registers a task with a time trigger (a logon trigger needs more than every test system has).
bool RegisterTask(const wchar_t* name) {
    // The definition holds only triggers and actions, and RegisterTaskXml wraps it in the Task
    // element. Returns false when the scheduler cannot be reached or rejects the XML.
    return test::RegisterTaskXml(
        name,
        L"<Triggers><TimeTrigger><StartBoundary>2030-01-01T00:00:00</StartBoundary>"
        L"</TimeTrigger></Triggers><Actions><Exec><Command>C:\\windows\\system32\\cmd.exe"
        L"</Command></Exec></Actions>");
}

// Opens the root folder afresh on every call; a null root and a failing GetTask both count as
// absent. COM must be initialised on the calling thread.
bool TaskExists(const wchar_t* name) {
    base::ComPtr<ITaskFolder> root = test::TaskRootFolder();
    base::ComPtr<IRegisteredTask> task;
    return root && SUCCEEDED(root->GetTask(base::Bstr(name).Get(), task.Put()));
}

// Runs the task round trip on a thread of its own in the given apartment: the uninstall worker
// is single-threaded, but the task deletion must not depend on it.
struct TaskRoundTrip {
    // The COINIT flag the worker thread passes to CoInitializeEx.
    DWORD apartment;
    bool registered = false;
    // The answers start at -1 and the flags at false, so a worker that stops early fails the
    // checks instead of passing them.
    int firstAnswer = -1;
    bool goneAfter = false;
    int secondAnswer = -1;
};

// Thread body: it starts COM in the requested apartment, registers the task, deletes it twice
// through Autorun, and stores every result in the TaskRoundTrip before uninitialising COM. The
// thread's return value is not used.
DWORD WINAPI RunTaskRoundTrip(void* context) {
    auto* trip = static_cast<TaskRoundTrip*>(context);
    const wchar_t kName[] = L"engine-system-test-task";
    // The HRESULT is not checked; if COM does not start, RegisterTask fails and registered stays
    // false.
    CoInitializeEx(nullptr, trip->apartment);
    trip->registered = RegisterTask(kName) && TaskExists(kName);
    engine::Autorun autorun;
    trip->firstAnswer = autorun.DeleteAutorunTask(kName);
    trip->goneAfter = !TaskExists(kName);
    // The task is already gone here, and this second deletion must still answer 1.
    trip->secondAnswer = autorun.DeleteAutorunTask(kName);
    CoUninitialize();
    return 0;
}

TEST(Autorun, DeleteAutorunTaskRemovesTheTaskAndAnswersOneForAMissingTask) {
    // The same round trip runs once in a single-threaded and once in a multithreaded apartment,
    // each on a fresh thread, because a thread's apartment is fixed once it has initialised COM.
    for (DWORD apartment : {COINIT_APARTMENTTHREADED, COINIT_MULTITHREADED}) {
        TaskRoundTrip trip{apartment};
        HANDLE thread = CreateThread(nullptr, 0, RunTaskRoundTrip, &trip, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        // Waits up to 60 seconds for the worker; its results are read only after the wait.
        WaitForSingleObject(thread, 60000);
        CloseHandle(thread);
        // Tags the following failures with the apartment flag, so the two passes can be told
        // apart.
        SCOPED_TRACE(apartment);
        ASSERT_TRUE(trip.registered);
        EXPECT_EQ(trip.firstAnswer, 1);
        EXPECT_TRUE(trip.goneAfter);
        EXPECT_EQ(trip.secondAnswer, 1);
    }
}

TEST(Autorun, RemoveAutorunSwitchesTheSettingAndRemovesEveryValue) {
    test_support::RegistryScope user(HKEY_CURRENT_USER, engine::kRunKey, base::RegView::k32);
    test_support::RegistryScope machine(HKEY_LOCAL_MACHINE, engine::kRunKey, base::RegView::k32);
    // Skips rather than delete the product's genuine Run value.
    if (test::ValueExists(HKEY_LOCAL_MACHINE, engine::kRunKey, engine::kRunValueName))
        GTEST_SKIP() << "the product's own autorun is present on this machine";
    user.SetString(engine::kAutorunName, L"C:\\x.exe");
    machine.SetString(engine::kAutorunName, L"C:\\x.exe");
    machine.SetString(engine::kRunValueName, L"C:\\x.exe");
    // The 64-bit view is written directly, since both scopes here cover only the 32-bit view; this
    // step is left out on 32-bit machines or when the key cannot be opened.
    HKEY key64 = nullptr;
    if (Is64BitMachine() && RegCreateKeyExW(HKEY_LOCAL_MACHINE, engine::kRunKey, 0, nullptr, 0,
                                            KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key64,
                                            nullptr) == ERROR_SUCCESS) {
        RegSetValueExW(key64, engine::kRunValueName, 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(L"C:\\x.exe"), 18);
        RegCloseKey(key64);
    }
    test_support::TempFolder install;
    // A settings file with autorun switched on, which RemoveAutorun must rewrite to 0.
    std::wstring settings = install.File(L"config.set", "[auto_run]\r\nopen=1\r\n");
    test_support::LogCapture log;

    engine::RemoveAutorun(install.Path());

    wchar_t open[8] = {};
    // Reads with an empty default into an 8-character buffer, so a missing entry reads as empty
    // and fails the check for "0".
    GetPrivateProfileStringW(L"auto_run", L"open", L"", open, 8, settings.c_str());
    EXPECT_STREQ(open, L"0");
    EXPECT_FALSE(test::ValueExists(HKEY_CURRENT_USER, engine::kRunKey, engine::kAutorunName));
    EXPECT_FALSE(test::ValueExists(HKEY_LOCAL_MACHINE, engine::kRunKey, engine::kAutorunName));
    EXPECT_FALSE(test::ValueExists(HKEY_LOCAL_MACHINE, engine::kRunKey, engine::kRunValueName));
    // Checked explicitly because ValueExists defaults to the 32-bit view; the value planted in the
    // 64-bit view must be gone as well.
    EXPECT_FALSE(test::ValueExists(HKEY_LOCAL_MACHINE, engine::kRunKey, engine::kRunValueName,
                                   KEY_WOW64_64KEY));
    // Both steps, the registry values and the scheduled task, must log an answer of 1.
    EXPECT_TRUE(log.Contains(L"Delete AutoRun Registry, ret = 1"));
    EXPECT_TRUE(log.Contains(L"Delete AutoRun Task Schedule, ret = 1"));
}

// With no settings file in the install folder, RemoveAutorun must not create one just to store the
// switch.
TEST(Autorun, RemoveAutorunCreatesNoSettingsFile) {
    test_support::TempFolder install;
    engine::RemoveAutorun(install.Path());
    EXPECT_FALSE(path::Exists(path::Join(install.Path(), L"config.set")));
}

// A settings file that is also a file of the user's under a second name (a hard link), or a link
// to one: switching the setting would edit the user's file. (Wine's file links cannot be made
// from here; the end-to-end test of file links covers them.)
TEST(Autorun, RemoveAutorunNeverWritesThroughASecondName) {
    test_support::TempFolder install;
    test_support::TempFolder user;
    const char kUserText[] = "[auto_run]\r\nopen=1\r\n[mine]\r\nkeep=yes\r\n";
    std::wstring mine = user.File(L"settings.ini", kUserText);
    std::wstring settings = path::Join(install.Path(), L"config.set");
    // The install's settings name becomes a hard link to a file in a separate folder, so both
    // names share one file's data.
    if (!CreateHardLinkW(settings.c_str(), mine.c_str(), nullptr))
        GTEST_SKIP() << "this system cannot make hard links here";
    test_support::LogCapture log;

    engine::RemoveAutorun(install.Path());

    wchar_t open[8] = {};
    // Read through the user's own name: the setting must still be 1.
    GetPrivateProfileStringW(L"auto_run", L"open", L"", open, 8, mine.c_str());
    EXPECT_STREQ(open, L"1");
    // The log names the refused settings path, and the registry step still runs after the refusal.
    EXPECT_TRUE(log.Contains(settings + L" is a link or has other names, not changed"));
    EXPECT_TRUE(log.Contains(L"Delete AutoRun Registry, ret = 1"));
}

// Both directions of the switch (the uninstall turns autorun off, keep mode on) write only into
// the settings file itself or a new one, never into another file through a second name.
TEST(Autorun, SwitchWritesTheSettingsFileItselfOnly) {
    // false is the uninstall's direction, from open=1 to 0; true is keep mode, from 0 to 1.
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        const wchar_t* wanted = on ? L"1" : L"0";
        const char* before = on ? "[auto_run]\r\nopen=0\r\n" : "[auto_run]\r\nopen=1\r\n";
        test_support::TempFolder install;
        std::wstring settings = path::Join(install.Path(), L"config.set");
        wchar_t open[8] = {};

        // Missing: made. Plain: switched.
        EXPECT_TRUE(engine::SwitchAutorun(settings, on));
        GetPrivateProfileStringW(L"auto_run", L"open", L"", open, 8, settings.c_str());
        EXPECT_STREQ(open, wanted);
        DeleteFileW(settings.c_str());
        std::wstring plain = install.File(L"config.set", before);
        // A plain file with a single name and the opposite value is switched in place.
        EXPECT_TRUE(engine::SwitchAutorun(plain, on));
        GetPrivateProfileStringW(L"auto_run", L"open", L"", open, 8, plain.c_str());
        EXPECT_STREQ(open, wanted);
        DeleteFileW(plain.c_str());

        // A second name of a file of the user's: left as it is.
        test_support::TempFolder user;
        std::wstring mine = user.File(L"settings.ini", before);
        // The settings name is free again after the deletion above, and it now becomes a second
        // name of the user's file.
        if (!CreateHardLinkW(settings.c_str(), mine.c_str(), nullptr))
            GTEST_SKIP() << "this system cannot make hard links here";
        // SwitchAutorun must refuse and answer false, and the user's file keeps its old value,
        // which differs from the wanted one.
        EXPECT_FALSE(engine::SwitchAutorun(settings, on));
        GetPrivateProfileStringW(L"auto_run", L"open", L"", open, 8, mine.c_str());
        EXPECT_STRNE(open, wanted);
    }
}

// ---- shortcuts ---------------------------------------------------------------------------

TEST(Shortcuts, DesktopLinksOfAllUsersAndTheUserGoAndOtherLinksStay) {
    // links holds the product's shortcut paths on the all-users and the current user's desktop;
    // others holds unrelated links beside them that must survive.
    std::vector<std::wstring> links;
    std::vector<std::wstring> others;
    for (int csidl : {CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_DESKTOPDIRECTORY}) {
        std::wstring desktop = path::SpecialFolder(csidl);
        ASSERT_FALSE(desktop.empty());
        std::wstring link = path::Join(desktop, engine::kShortcutFileName);
        // Skips rather than risk deleting a real shortcut.
        if (path::Exists(link))
            GTEST_SKIP() << "the product's own shortcut is present on this machine";
        links.push_back(link);
        others.push_back(path::Join(desktop, L"engine-system-test-other.lnk"));
    }
    for (const auto& file : links) {
        // The product's links are created empty and read-only, so the removal has to cope with the
        // read-only attribute.
        HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_READONLY, nullptr);
        CloseHandle(h);
    }
    for (const auto& file : others)
        CloseHandle(
            CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));

    // A single call must clear both desktops.
    engine::RemoveDesktopShortcuts();

    for (const auto& file : links)
        EXPECT_FALSE(path::Exists(file)) << testing::PrintToString(file);
    for (const auto& file : others) {
        EXPECT_TRUE(path::Exists(file));
        // Each surviving link is deleted after it has been checked.
        DeleteFileW(file.c_str());
    }
}

TEST(Shortcuts, StartMenuFolderGoesWithEverythingInIt) {
    std::wstring folder =
        path::Join(path::SpecialFolder(CSIDL_COMMON_PROGRAMS), engine::kStartMenuFolderName);
    if (path::Exists(folder))
        GTEST_SKIP() << "the product's own start-menu folder is present on this machine";
    // It starts with the same characters as the product's folder, so a removal that matched by
    // text prefix would wrongly take it too.
    std::wstring sibling = folder + L" Tools";  // shares the name's start, is not the product's
    // SHCreateDirectoryExW makes the folder and its sub folder in one call.
    SHCreateDirectoryExW(nullptr, path::Join(folder, L"sub").c_str(), nullptr);
    SHCreateDirectoryExW(nullptr, sibling.c_str(), nullptr);
    for (const auto& file : {path::Join(folder, L"a.lnk"), path::Join(folder, L"sub\\b.lnk"),
                             path::Join(sibling, L"c.lnk")})
        CloseHandle(
            CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));

    // The folder must go with its nested sub folder and both links inside.
    engine::RemoveStartMenuFolder();

    EXPECT_FALSE(path::Exists(folder));
    EXPECT_TRUE(path::Exists(path::Join(sibling, L"c.lnk")));
    DeleteFileW(path::Join(sibling, L"c.lnk").c_str());
    RemoveDirectoryW(sibling.c_str());
}

TEST(Shortcuts, AStartMenuFolderThatIsALinkGoesWithoutWhatItPointsTo) {
    std::wstring folder =
        path::Join(path::SpecialFolder(CSIDL_COMMON_PROGRAMS), engine::kStartMenuFolderName);
    if (path::Exists(folder))
        GTEST_SKIP() << "the product's own start-menu folder is present on this machine";
    test_support::TempFolder user;
    std::wstring precious = user.File(L"letters\\letter.txt");
    // The product's start-menu folder is made as a junction to a user folder holding a file;
    // removal must drop the junction alone.
    if (!test_support::MakeJunction(folder, path::Join(user.Path(), L"letters")))
        GTEST_SKIP() << "junctions are not supported here";

    engine::RemoveStartMenuFolder();

    EXPECT_TRUE(path::Exists(precious));
    EXPECT_FALSE(path::Exists(folder));
    // Cleanup in case the junction survived a failed check.
    RemoveDirectoryW(folder.c_str());
}

// ---- uninstall entry, registered files, legacy uninstaller -------------------------------

TEST(UninstallRegistry, DeleteUninstallEntryRemovesTheKeyWithItsSubKeys) {
    // Skips rather than delete the product's real uninstall entry.
    if (test::KeyExists(HKEY_LOCAL_MACHINE, engine::kUninstallKey))
        GTEST_SKIP() << "the product's own uninstall entry is present on this machine";
    // A neighbouring entry under the same Uninstall key that must survive the deletion.
    test_support::RegistryScope sibling(
        HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\kestiwpx",
        base::RegView::k32);
    {
        // Creating the entry's sub key also creates the entry, so the deletion must work
        // recursively. The scope ends with the block, before the sibling is checked.
        test_support::RegistryScope entry(
            HKEY_LOCAL_MACHINE, std::wstring(engine::kUninstallKey) + L"\\sub", base::RegView::k32);
        entry.SetString(L"DisplayName", L"x");
        test_support::LogCapture log;
        EXPECT_EQ(engine::DeleteUninstallEntry(), 1);
        EXPECT_FALSE(test::KeyExists(HKEY_LOCAL_MACHINE, engine::kUninstallKey));
        EXPECT_TRUE(log.Contains(L"Delete uninstall registry"));
    }
    EXPECT_TRUE(test::KeyExists(
        HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\kestiwpx"));
    // Deleting again, with the entry gone, still answers 1.
    EXPECT_EQ(engine::DeleteUninstallEntry(), 1);  // a missing entry is no error
}

class RegisteredFilesTest : public testing::Test {
  protected:
    // The list key lies under a test-only machine key, which tests_ holds for the fixture's
    // lifetime.
    const wchar_t* kListKey = L"SOFTWARE\\EngineSystemTests\\file_list";
    test_support::RegistryScope tests_{HKEY_LOCAL_MACHINE, L"SOFTWARE\\EngineSystemTests",
                                       base::RegView::k32};
};

TEST_F(RegisteredFilesTest, RemovesListedFilesAndFoldersAndRefusesNamesOutsideTheFolder) {
    test_support::TempFolder root;
    // Install folder Wp holds listed files, a read-only listed file, a listed nested tree and an
    // unlisted file. Outside it are a file beside Wp and a file in WpOld, whose name starts like
    // Wp.
    std::wstring install = root.Dir(L"Wp");
    std::wstring listedFile = root.File(L"Wp\\data\\listed.dat");
    std::wstring readOnly = root.File(L"Wp\\data\\readonly.dat");
    // The read-only file must be removed all the same.
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    std::wstring listedTree = root.Dir(L"Wp\\cache\\deep\\deeper");
    root.File(L"Wp\\cache\\deep\\deeper\\x.bin");
    std::wstring kept = root.File(L"Wp\\data\\not_listed.dat");
    std::wstring outside = root.File(L"outside.txt");
    std::wstring sibling = root.File(L"WpOld\\user.txt");

    test_support::RegistryScope list(HKEY_LOCAL_MACHINE, kListKey, base::RegView::k32);
    // The names become value names of the list key, with empty data. The leading separator of
    // "\data\readonly.dat" still counts as inside the folder, and "cache" names a whole folder.
    // The two ".." names and the absolute path lead outside and are refused, giving the count of
    // 3. "missing.dat" does not exist and adds nothing to leftovers.
    for (const wchar_t* name :
         {L"data\\listed.dat", L"\\data\\readonly.dat", L"cache", L"..\\outside.txt", L"..\\WpOld",
          L"missing.dat", L"C:\\Windows\\win.ini"})
        list.SetString(name, L"");
    test_support::LogCapture log;
    std::vector<std::wstring> leftovers;

    engine::RemoveRegisteredFiles(install, kListKey, leftovers);

    EXPECT_FALSE(path::Exists(listedFile));
    EXPECT_FALSE(path::Exists(readOnly));
    EXPECT_FALSE(path::Exists(listedTree));
    // The listed folder goes as a whole, not only its deepest sub folder.
    EXPECT_FALSE(path::Exists(path::Join(install, L"cache")));
    EXPECT_TRUE(path::Exists(kept));
    EXPECT_TRUE(path::Exists(outside));
    // WpOld survives, so the inside check compares whole path parts rather than a text prefix.
    EXPECT_TRUE(path::Exists(sibling));
    EXPECT_TRUE(leftovers.empty());
    EXPECT_EQ(log.Count(L"refuse registered file outside the install folder"), 3);
}

TEST_F(RegisteredFilesTest, LinksAreRemovedButNeverWalkedThrough) {
    test_support::TempFolder root;
    std::wstring install = root.Dir(L"Wp");
    std::wstring precious = root.File(L"user\\letter.txt");
    std::wstring link = path::Join(install, L"linked");
    // The install folder holds a junction to a user folder with a file in it.
    if (!test_support::MakeJunction(link, path::Join(root.Path(), L"user")))
        GTEST_SKIP() << "junctions are not supported here";
    test_support::RegistryScope list(HKEY_LOCAL_MACHINE, kListKey, base::RegView::k32);
    // One name reaches through the junction, and the other names the junction itself.
    list.SetString(L"linked\\letter.txt", L"");
    list.SetString(L"linked", L"");
    test_support::LogCapture log;
    std::vector<std::wstring> leftovers;

    engine::RemoveRegisteredFiles(install, kListKey, leftovers);

    EXPECT_TRUE(path::Exists(precious));
    // The junction itself is removed while the file it pointed to stays.
    EXPECT_FALSE(path::Exists(link));
    EXPECT_TRUE(log.Contains(L"refuse registered file behind a link: linked\\letter.txt"));
    RemoveDirectoryW(link.c_str());
}

TEST_F(RegisteredFilesTest, ALockedFileLandsInLeftoversOnce) {
    test_support::TempFolder root;
    std::wstring install = root.Dir(L"Wp");
    std::wstring locked = root.File(L"Wp\\locked.dat");
    // Share mode 0 keeps the file from being deleted while this handle stays open.
    HANDLE holder =
        CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    test_support::RegistryScope list(HKEY_LOCAL_MACHINE, kListKey, base::RegView::k32);
    list.SetString(L"locked.dat", L"");
    std::vector<std::wstring> leftovers;

    engine::RemoveRegisteredFiles(install, kListKey, leftovers);
    // The handle is closed only after the call, so every deletion attempt during the call failed.
    CloseHandle(holder);

    // Exactly one entry, the locked file's full path.
    ASSERT_EQ(leftovers.size(), 1u);
    EXPECT_EQ(leftovers[0], locked);
}

// Three calls that must all do nothing: an empty install path, a missing install folder, and a
// list key that does not exist.
TEST_F(RegisteredFilesTest, NothingHappensWithoutAnInstallFolderOrAList) {
    test_support::TempFolder root;
    std::wstring file = root.File(L"a.dat");
    std::vector<std::wstring> leftovers;
    test_support::RegistryScope list(HKEY_LOCAL_MACHINE, kListKey, base::RegView::k32);
    list.SetString(L"a.dat", L"");
    engine::RemoveRegisteredFiles(L"", kListKey, leftovers);
    engine::RemoveRegisteredFiles(path::Join(root.Path(), L"missing"), kListKey, leftovers);
    engine::RemoveRegisteredFiles(root.Path(), L"SOFTWARE\\EngineSystemTests\\none", leftovers);
    EXPECT_TRUE(path::Exists(file));
    EXPECT_TRUE(leftovers.empty());
}

TEST(LegacyUninstaller, TheFoldersGoOnlyWhenEmpty) {
    // The older uninstaller is a 32-bit program: it lives in the 32-bit Program Files.
    std::wstring zem = path::Join(path::SpecialFolder(CSIDL_PROGRAM_FILESX86), L"Zem");
    // Skips rather than touch a real installation of the older product.
    if (path::Exists(zem))
        GTEST_SKIP() << "the maker's older product is present on this machine";
    // The inner folder that holds the old uninstaller.
    std::wstring zembizhi = path::Join(zem, L"Zembizhi");
    std::wstring uninstaller = path::Join(zembizhi, L"Uninstall.exe");
    std::wstring other = path::Join(zem, L"other.dat");
    // withOtherFile puts an extra file in the outer folder, and zemStays says whether that folder
    // must then survive. With only the uninstaller both folders go; with the extra file the outer
    // one stays.
    struct Case {
        bool withOtherFile;
        bool zemStays;
    } cases[] = {{false, false}, {true, true}};
    for (const Case& c : cases) {
        // Recreated on each pass, since the previous pass removed them.
        SHCreateDirectoryExW(nullptr, zembizhi.c_str(), nullptr);
        CloseHandle(
            CreateFileW(uninstaller.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        if (c.withOtherFile)
            CloseHandle(
                CreateFileW(other.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));

        engine::RemoveLegacyUninstaller();

        EXPECT_FALSE(path::Exists(uninstaller));
        EXPECT_FALSE(path::Exists(zembizhi));
        EXPECT_EQ(path::Exists(zem), c.zemStays);
        EXPECT_EQ(path::Exists(other), c.withOtherFile);
        // Cleans up the extra file and the outer folder before the next pass; both calls fail
        // harmlessly when these are already gone.
        DeleteFileW(other.c_str());
        RemoveDirectoryW(zem.c_str());
    }
}

}  // namespace
