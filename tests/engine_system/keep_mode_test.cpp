// Keep mode's pieces: the brands' names, the shell links it makes, the autorun it turns back on
// (logon task or Run value), and what it does without an install folder.
#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>
#include <taskschd.h>

#include "base/com_ptr.h"
#include "base/path.h"
#include "base/reg_key.h"
#include "engine/autorun.h"
#include "engine/keep_mode.h"
#include "engine/shortcuts.h"
#include "engine/uninstall_registry.h"
#include "tests/engine_system/test_support.h"

namespace {

// ---- brands ------------------------------------------------------------------------------

TEST(KeepMode, EachBrandAndChannelGetsItsOwnNames) {
    struct Case {
        bool thisBrand;
        const wchar_t* pid;
        const wchar_t* desktop;
        const wchar_t* folder;
        const wchar_t* program;
        const wchar_t* uninstall;
        int programIcon;
    } cases[] = {
        {true, L"rovozazo", L"Kesti壁纸.lnk", L"Kesti壁纸", L"Kesti壁纸.lnk", L"卸载Kesti壁纸.lnk",
         1},
        {true, L"", L"Kesti壁纸.lnk", L"Kesti壁纸", L"Kesti壁纸.lnk", L"卸载Kesti壁纸.lnk", 1},
        {true, L"paperLite", L"Kesti壁纸Lite.lnk", L"Kesti壁纸", L"Kesti壁纸.lnk",
         L"卸载Kesti壁纸.lnk", 1},
        {true, L"PAPERLITE", L"Kesti壁纸Lite.lnk", L"Kesti壁纸", L"Kesti壁纸.lnk",
         L"卸载Kesti壁纸.lnk", 1},
        {false, L"paperLite", L"Zem壁纸.lnk", L"Zem安全中心\\Zem壁纸", L"Zem壁纸.lnk",
         L"卸载Zem壁纸.lnk", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.thisBrand << " " << testing::PrintToString(c.pid));
        const engine::BrandNames& names = engine::BrandNamesFor(c.thisBrand, c.pid);
        EXPECT_STREQ(names.desktopLink, c.desktop);
        EXPECT_STREQ(names.startMenuFolder, c.folder);
        EXPECT_STREQ(names.programLink, c.program);
        EXPECT_STREQ(names.uninstallLink, c.uninstall);
        EXPECT_EQ(names.programIconIndex, c.programIcon);
        EXPECT_EQ(names.uninstallIconIndex, 0);
        // Windows hides an entry without a name from its list of programs.
        EXPECT_STRNE(names.displayName, L"");
        EXPECT_EQ(names.displayIcon != nullptr, c.thisBrand);
    }
}

// ---- shell links -------------------------------------------------------------------------

struct LinkFacts {
    std::wstring target, arguments, folder, icon;
    int iconIndex = -2, show = 0;
};

bool ReadLink(const std::wstring& file, LinkFacts& facts) {
    base::ComPtr<IShellLinkW> link;
    base::ComPtr<IPersistFile> persist;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                __uuidof(IShellLinkW), link.PutVoid())) ||
        FAILED(link->QueryInterface(__uuidof(IPersistFile), persist.PutVoid())) ||
        FAILED(persist->Load(file.c_str(), STGM_READ)))
        return false;
    wchar_t target[MAX_PATH] = {}, arguments[MAX_PATH] = {}, folder[MAX_PATH] = {},
            icon[MAX_PATH] = {};
    link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
    link->GetArguments(arguments, MAX_PATH);
    link->GetWorkingDirectory(folder, MAX_PATH);
    link->GetIconLocation(icon, MAX_PATH, &facts.iconIndex);
    link->GetShowCmd(&facts.show);
    facts.target = target;
    facts.arguments = arguments;
    facts.folder = folder;
    facts.icon = icon;
    return true;
}

std::wstring LongPath(const std::wstring& path) {
    wchar_t buffer[MAX_PATH] = {};
    DWORD length = GetLongPathNameW(path.c_str(), buffer, MAX_PATH);
    return length && length < MAX_PATH ? std::wstring(buffer, length) : path;
}

class ShortcutTest : public testing::Test {
  protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void TearDown() override { CoUninitialize(); }
    test_support::TempFolder folder_;
};

TEST_F(ShortcutTest, LinkStartsTheTargetInItsFolderWithTheChosenIcon) {
    std::wstring target = folder_.File(L"program folder\\kestiwp.exe", "MZ");
    struct Case {
        const wchar_t* arguments;
        int iconIndex;
        bool notify;
    } cases[] = {{nullptr, 1, false}, {L"/autorun --x", 0, true}, {nullptr, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iconIndex);
        std::wstring link = path::Join(folder_.Path(), L"链接.lnk");
        DeleteFileW(link.c_str());
        ASSERT_TRUE(
            engine::CreateShortcut(target, c.arguments, link, target, c.iconIndex, c.notify));
        LinkFacts facts;
        ASSERT_TRUE(ReadLink(link, facts));
        EXPECT_EQ(LongPath(facts.target), target);
        EXPECT_EQ(facts.arguments, c.arguments ? c.arguments : L"");
        EXPECT_EQ(facts.folder, path::DirName(target));
        // A link file keeps only normal, maximised and minimised; SW_SHOW reads back as normal.
        EXPECT_EQ(facts.show, SW_SHOWNORMAL);
        if (c.iconIndex >= 0) {
            // The icon file is stored in its short form, which names the same file.
            EXPECT_EQ(LongPath(facts.icon), target);
            EXPECT_EQ(facts.iconIndex, c.iconIndex);
        } else {
            EXPECT_EQ(facts.icon, L"");
        }
    }
}

TEST_F(ShortcutTest, NoLinkToAMissingTarget) {
    std::wstring link = path::Join(folder_.Path(), L"missing.lnk");
    EXPECT_FALSE(engine::CreateShortcut(path::Join(folder_.Path(), L"gone.exe"), nullptr, link, L"",
                                        0, false));
    EXPECT_FALSE(path::Exists(link));
}

// ---- autorun -----------------------------------------------------------------------------

constexpr wchar_t kTestName[] = L"engine-system-test-keep";

std::wstring RunValue(HKEY root, const wchar_t* name) {
    std::wstring value;
    base::ReadRegString(root, engine::kRunKey, name, value,
                        root == HKEY_LOCAL_MACHINE ? base::RegView::k32 : base::RegView::kDefault,
                        1024);
    return value;
}

TEST(KeepModeAutorun, RunValueIsWrittenOnlyWhenItDiffers) {
    test_support::RegistryScope machine(HKEY_LOCAL_MACHINE, engine::kRunKey, base::RegView::k32);
    engine::Autorun autorun;
    const std::wstring program = L"\"C:\\Kesti\\kestipendant.exe\"";
    ASSERT_TRUE(autorun.SetRunValue(kTestName, program, engine::kAutorunArguments));
    EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE, kTestName),
              L"\"C:\\Kesti\\kestipendant.exe\" /autorun --from=task");
    // The same command in other letters is left as it stands.
    machine.SetString(kTestName, L"\"C:\\KESTI\\KESTIPENDANT.EXE\" /AUTORUN --FROM=TASK");
    ASSERT_TRUE(autorun.SetRunValue(kTestName, program, engine::kAutorunArguments));
    EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE, kTestName),
              L"\"C:\\KESTI\\KESTIPENDANT.EXE\" /AUTORUN --FROM=TASK");
    machine.SetString(kTestName, L"C:\\elsewhere.exe");
    ASSERT_TRUE(autorun.SetRunValue(kTestName, program, engine::kAutorunArguments));
    EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE, kTestName),
              L"\"C:\\Kesti\\kestipendant.exe\" /autorun --from=task");
    autorun.DeleteAutorunValue(kTestName);
}

// The scheduler's view of one task: its first program action and whether it is enabled.
struct TaskFacts {
    bool found = false;
    bool readable = false;  // its action could be read
    std::wstring path, arguments, folder;
    bool enabled = false;
};

std::wstring TakeBstr(BSTR text) {
    std::wstring value = text ? std::wstring(text, SysStringLen(text)) : L"";
    SysFreeString(text);
    return value;
}

TaskFacts ReadTask(const wchar_t* name) {
    TaskFacts facts;
    base::ComPtr<ITaskFolder> root = test::TaskRootFolder();
    base::ComPtr<IRegisteredTask> task;
    base::ComPtr<ITaskDefinition> definition;
    base::ComPtr<IActionCollection> actions;
    base::ComPtr<IAction> action;
    base::ComPtr<IExecAction> exec;
    base::ComPtr<ITaskSettings> settings;
    BSTR taskName = SysAllocString(name);
    HRESULT hr = root ? root->GetTask(taskName, task.Put()) : E_FAIL;
    SysFreeString(taskName);
    if (FAILED(hr))
        return facts;
    facts.found = true;
    // Wine's action collection answers E_NOTIMPL to get_Item.
    if (FAILED(task->get_Definition(definition.Put())) ||
        FAILED(definition->get_Actions(actions.Put())) ||
        FAILED(actions->get_Item(1, action.Put())) ||
        FAILED(action->QueryInterface(IID_IExecAction, exec.PutVoid())))
        return facts;
    facts.readable = true;
    BSTR text = nullptr;
    if (SUCCEEDED(exec->get_Path(&text)))
        facts.path = TakeBstr(text);
    if (SUCCEEDED(exec->get_Arguments(&text)))
        facts.arguments = TakeBstr(text);
    if (SUCCEEDED(exec->get_WorkingDirectory(&text)))
        facts.folder = TakeBstr(text);
    VARIANT_BOOL enabled = VARIANT_FALSE;
    if (SUCCEEDED(definition->get_Settings(settings.Put())) &&
        SUCCEEDED(settings->get_Enabled(&enabled)))
        facts.enabled = enabled == VARIANT_TRUE;
    return facts;
}

// A task of another program's making: a time trigger, another command, switched off.
bool RegisterForeignTask(const wchar_t* name) {
    return test::RegisterTaskXml(
        name,
        L"<Triggers><TimeTrigger><StartBoundary>2030-01-01T00:00:00</StartBoundary>"
        L"</TimeTrigger></Triggers><Settings><Enabled>false</Enabled></Settings><Actions><Exec>"
        L"<Command>C:\\windows\\system32\\cmd.exe</Command><Arguments>/c exit</Arguments>"
        L"</Exec></Actions>");
}

class KeepModeTask : public testing::Test {
  protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void TearDown() override {
        engine::Autorun().DeleteAutorunTask(kTestName);
        engine::Autorun().DeleteAutorunValue(kTestName);
        CoUninitialize();
    }
};

TEST_F(KeepModeTask, AnExistingTaskIsCorrectedAndEnabledInPlace) {
    ASSERT_TRUE(RegisterForeignTask(kTestName));
    ASSERT_TRUE(ReadTask(kTestName).found);
    if (!ReadTask(kTestName).readable)
        GTEST_SKIP() << "this Task Scheduler cannot read a task's actions";
    engine::Autorun autorun;
    const std::wstring program = L"\"C:\\Kesti\\kestipendant.exe\"";
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_TRUE(autorun.CreateLogonTask(kTestName, program, engine::kAutorunArguments,
                                            engine::kAutorunDescription, 60));
        TaskFacts facts = ReadTask(kTestName);
        ASSERT_TRUE(facts.found);
        EXPECT_EQ(facts.path, program);
        EXPECT_EQ(facts.arguments, engine::kAutorunArguments);
        EXPECT_EQ(facts.folder, L"C:\\Kesti");
        EXPECT_TRUE(facts.enabled);
    }
}

TEST_F(KeepModeTask, EnableMakesTheLogonTaskOrElseTheRunValue) {
    test_support::RegistryScope machine(HKEY_LOCAL_MACHINE, engine::kRunKey, base::RegView::k32);
    test_support::LogCapture log;
    engine::AutorunSetting setting;
    setting.enable = true;
    setting.path = L"\"C:\\Kesti\\kestipendant.exe\"";  // one pair of quotes is dropped
    setting.name = kTestName;
    setting.delaySeconds = 60;
    ASSERT_TRUE(engine::Autorun().SetAutorun(setting));
    if (log.Contains(L"Add auto run task schedule success, C:\\Kesti\\kestipendant.exe")) {
        TaskFacts facts = ReadTask(kTestName);
        EXPECT_EQ(facts.path, L"\"C:\\Kesti\\kestipendant.exe\"");
        EXPECT_EQ(facts.arguments, L"/autorun --from=task");
        EXPECT_TRUE(facts.enabled);
    } else {
        // Where no logon trigger can be made (Wine), the machine Run value stands in.
        EXPECT_TRUE(log.Contains(L"Add auto run register, C:\\Kesti\\kestipendant.exe"));
        EXPECT_FALSE(ReadTask(kTestName).found);
        EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE, kTestName),
                  L"\"C:\\Kesti\\kestipendant.exe\" /autorun --from=task");
    }

    // Switched off, the task and the Run values of both users go.
    test_support::RegistryScope user(HKEY_CURRENT_USER, engine::kRunKey, base::RegView::k32);
    user.SetString(kTestName, L"x");
    setting.enable = false;
    EXPECT_TRUE(engine::Autorun().SetAutorun(setting));
    EXPECT_FALSE(ReadTask(kTestName).found);
    EXPECT_FALSE(test::ValueExists(HKEY_LOCAL_MACHINE, engine::kRunKey, kTestName));
    EXPECT_FALSE(test::ValueExists(HKEY_CURRENT_USER, engine::kRunKey, kTestName));

    setting.path = nullptr;
    EXPECT_FALSE(engine::Autorun().SetAutorun(setting));
}

// ---- start-menu folders that are links ----------------------------------------------------

// The user's own folder behind a link named like a start-menu folder of the product: keep mode
// neither clears it nor writes links into it.
TEST(KeepMode, LinkedStartMenuFoldersAreNeverWalkedThrough) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::wstring programs = path::SpecialFolder(CSIDL_COMMON_PROGRAMS);
    std::wstring desktop = path::SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY);
    std::wstring maker = path::Join(programs, L"Zem安全中心");
    std::wstring menu = path::Join(programs, L"Kesti壁纸");
    if (path::Exists(maker) || path::Exists(menu) ||
        test::KeyExists(HKEY_LOCAL_MACHINE, engine::kUninstallKey))
        GTEST_SKIP() << "a product of the maker is present on this machine";
    test_support::TempFolder install;
    install.File(L"kestiwp.exe", "MZ");
    install.File(L"Uninstall.exe", "MZ");
    test_support::TempFolder user;
    std::wstring precious = user.File(L"Zem壁纸\\letter.txt");
    std::wstring other = user.File(L"elsewhere\\note.txt");
    if (!test_support::MakeJunction(maker, user.Path()) ||
        !test_support::MakeJunction(menu, path::Join(user.Path(), L"elsewhere")))
        GTEST_SKIP() << "junctions are not supported here";

    // The older brand's folder lies behind the linked maker's folder: nothing of it is touched,
    // no link is written there, and without its links the entry is not written either.
    engine::DesktopIntegration(install.Path(), false).RestoreShortcutsAndEntry();
    EXPECT_TRUE(path::Exists(precious));
    EXPECT_TRUE(path::Exists(maker));
    EXPECT_FALSE(path::Exists(path::Join(user.Path(), L"Zem壁纸\\Zem壁纸.lnk")));
    EXPECT_FALSE(test::KeyExists(HKEY_LOCAL_MACHINE, engine::kUninstallKey));
    // This brand's folder is itself a link: it goes as a link, and a real folder takes its place.
    engine::DesktopIntegration(install.Path(), true).RestoreShortcutsAndEntry();
    EXPECT_TRUE(path::Exists(other));
    EXPECT_FALSE(path::Exists(path::Join(user.Path(), L"elsewhere\\Kesti壁纸.lnk")));
    EXPECT_TRUE(path::FileExists(path::Join(menu, L"Kesti壁纸.lnk")));
    EXPECT_TRUE(test::KeyExists(HKEY_LOCAL_MACHINE, engine::kUninstallKey));

    RemoveDirectoryW(maker.c_str());
    for (const wchar_t* link : {L"Kesti壁纸.lnk", L"卸载Kesti壁纸.lnk"})
        DeleteFileW(path::Join(menu, link).c_str());
    RemoveDirectoryW(menu.c_str());
    for (const wchar_t* link : {L"Zem壁纸.lnk", L"Kesti壁纸.lnk"})
        DeleteFileW(path::Join(desktop, link).c_str());
    base::DeleteRegTree(HKEY_LOCAL_MACHINE, engine::kUninstallKey, base::RegView::k32);
    CoUninitialize();
}

// ---- without an install folder -----------------------------------------------------------

TEST(KeepMode, WithoutAnInstallFolderNothingIsWritten) {
    if (test::KeyExists(HKEY_LOCAL_MACHINE, engine::kUninstallKey) ||
        test::ValueExists(HKEY_LOCAL_MACHINE, engine::kRunKey, engine::kAutorunName))
        GTEST_SKIP() << "the product is present on this machine";
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring strays[] = {path::Join(windows, L"config.set"), L"C:\\config.set",
                                   path::Join(path::ModuleDir(), L"config.set")};
    for (const std::wstring& stray : strays)
        ASSERT_FALSE(path::Exists(stray)) << testing::PrintToString(stray);
    test_support::TempFolder gone;
    for (const std::wstring& folder : {std::wstring(), path::Join(gone.Path(), L"gone")}) {
        test_support::LogCapture log;
        engine::DesktopIntegration integration(folder, true);
        integration.RestoreShortcutsAndEntry();
        EXPECT_FALSE(integration.RestoreAutorun());
        EXPECT_FALSE(test::KeyExists(HKEY_LOCAL_MACHINE, engine::kUninstallKey));
        EXPECT_FALSE(test::ValueExists(HKEY_LOCAL_MACHINE, engine::kRunKey, engine::kAutorunName));
        for (const std::wstring& stray : strays)
            EXPECT_FALSE(path::Exists(stray)) << testing::PrintToString(stray);
        EXPECT_TRUE(log.Contains(L"keep mode: no install folder, autorun not restored"));
    }
}

}  // namespace
