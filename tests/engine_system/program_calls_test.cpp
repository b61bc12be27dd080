// The product's own clean-up calls: DLL exports and programs, their arguments, waits and
// signature checks, with the fake product's binaries (signed and unsigned twins) that record
// every call they get.
#include <gtest/gtest.h>

#include <fstream>

#include "base/path.h"
#include "base/reg_key.h"
#include "config/setup_config.h"
#include "engine/process_shutdown.h"
#include "engine/program_calls.h"
#include "engine/uninstall_registry.h"
#include "sysinfo/os_version.h"
#include "tests/engine_system/test_support.h"

namespace {

// Each fixture binary comes as a signed and an unsigned twin, copied into a temporary install
// folder under the path a case needs. Cases pair a twin with the verify flag, so between runs only
// the signature check differs. The binaries record each call they get, which CallLog reads back.
constexpr wchar_t kSigned[] = L"fixture_dll.dll";
constexpr wchar_t kUnsigned[] = L"fixture_dll_unsigned.dll";
constexpr wchar_t kSignedInterface[] = L"fixture_interface_dll.dll";
constexpr wchar_t kUnsignedInterface[] = L"fixture_interface_dll_unsigned.dll";
constexpr wchar_t kSignedProgram[] = L"fixture_program.exe";
constexpr wchar_t kUnsignedProgram[] = L"fixture_program_unsigned.exe";
// The run list lives under HKLM in the 32-bit view. The CallRunList test writes one value per
// module: the value name is a path relative to the install folder and its data is the module's
// argument.
constexpr wchar_t kRunListKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\kestiwp.exe\\run_list";
// CPluginTask reads the Launcher value under this key; the plug-in test deletes it and sets it
// again for each case.
constexpr wchar_t kPluginKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\REVIzuduzodoZeravo.exe";

// Starts with the UTF-16 little-endian byte-order mark, then writes the wide characters' raw
// bytes. The stream closes when it goes out of scope, so the file is complete before LoadProject
// reads it.
void WriteUtf16(const std::wstring& path, const std::wstring& text) {
    std::ofstream out(path.c_str(), std::ios::binary);
    out.write("\xFF\xFE", 2);
    out.write(reinterpret_cast<const char*>(text.data()),
              static_cast<std::streamsize>(text.size() * sizeof(wchar_t)));
}

// A setup project with the given program and rundll elements, loaded the way the uninstaller
// loads its own.
class Project {
  public:
    // Writes roots.xml, which names one root directory, "lpi", and p.vrnprj, which points at it
    // and has the caller's elements spliced into <Setup>. COM is initialised first because loading
    // needs MSXML, and the destructor pairs that with CoUninitialize.
    Project(const test_support::TempFolder& folder, const std::wstring& elements) {
        // The project is read through MSXML, a COM class.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        std::wstring dir = folder.Dir(L"project");
        WriteUtf16(path::Join(dir, L"roots.xml"),
                   L"<RootDirFiles><Dir><Item Name=\"lpi\"/></Dir><File/></RootDirFiles>");
        WriteUtf16(path::Join(dir, L"p.vrnprj"),
                   L"<Setup><Main Version=\"1.0\"/><UninstallRootDirFileList "
                   L"File=\"roots.xml\"/>" +
                       elements + L"</Setup>");
        // Uses the same Is64BitMachine probe the rundll test uses to pick its launcher and System
        // value, so the config and the test agree on the machine's bitness.
        config_.SetMachineIs64BitProbe(&Is64BitMachine);
        // The result is kept rather than asserted here; each test checks Loaded() before it
        // touches Config().
        loaded_ = config_.LoadProject(path::Join(dir, L"p.vrnprj"));
    }
    ~Project() { CoUninitialize(); }
    bool Loaded() const { return loaded_; }
    CSetupConfig& Config() { return config_; }

  private:
    CSetupConfig config_;
    bool loaded_ = false;
};

// ---- DLL calls ---------------------------------------------------------------------------

TEST(CallDllExport, CallsTheExportWithItsArgumentOnlyWhenTheCheckAllows) {
    // The three rows cover every case: an unsigned module is called without the check, refused
    // with it, and a signed module is called with the check.
    struct Case {
        const wchar_t* binary;
        bool verify;
        bool called;
    } cases[] = {
        {kUnsigned, false, true},
        {kUnsigned, true, false},
        {kSigned, true, true},
    };
    for (const Case& c : cases) {
        // The folder, call log and log capture are fresh on each pass, so counts from one case
        // cannot leak into the next.
        test_support::TempFolder install;
        std::wstring dll = path::Join(install.Path(), L"lpi\\KsSvc.dll");
        test::CopyFixture(c.binary, dll);
        test::CallLog calls;
        test_support::LogCapture log;

        engine::CallDllExport(dll, "DS", L"argument one", c.verify);

        SCOPED_TRACE(testing::PrintToString(c.binary));
        // The start and end lines appear exactly when the export was called, and the sign-fail
        // line exactly when it was refused. So with verify set, the signature check is the only
        // thing that stops the call.
        EXPECT_EQ(calls.Count(L"dll", {dll, L"DS", L"argument one"}), c.called ? 1 : 0);
        EXPECT_EQ(log.Contains(L"call dll func start, path=[" + dll + L"]"), c.called);
        EXPECT_EQ(log.Contains(L"call dll fun end, path=[" + dll + L"]"), c.called);
        EXPECT_EQ(log.Contains(L"file[" + dll + L"] check sign fail."), !c.called);
    }
}

TEST(CallDllExport, AMissingExportOrModuleCallsNothing) {
    test_support::TempFolder install;
    std::wstring dll = path::Join(install.Path(), L"x.dll");
    test::CopyFixture(kUnsigned, dll);
    test::CallLog calls;
    test_support::LogCapture log;
    // Two failures, an export the module lacks and a module file that does not exist. Neither logs
    // "call dll func start", so the module and export are resolved before that line is written.
    engine::CallDllExport(dll, "NoSuchExport", L"", false);
    engine::CallDllExport(path::Join(install.Path(), L"missing.dll"), "DS", L"", false);
    EXPECT_EQ(calls.Count(L"dll"), 0);
    EXPECT_FALSE(log.Contains(L"call dll func start"));
}

TEST(CallDllExport, AFaultInsideTheModuleIsSurvivedAndLogged) {
    test_support::TempFolder install;
    std::wstring dll = path::Join(install.Path(), L"lpi\\broken.dll");
    test::CopyFixture(kUnsigned, dll);
    test::CallLog calls;
    test_support::LogCapture log;

    // The "Fault" export faults inside the module. The later "DS" call on the same module is still
    // recorded, so CallDllExport survives the fault, logs it and the process carries on.
    engine::CallDllExport(dll, "Fault", L"x", false);
    engine::CallDllExport(dll, "DS", L"after", false);

    EXPECT_TRUE(log.Contains(L"call dll func fault, path=[" + dll + L"]"));
    EXPECT_EQ(calls.Count(L"dll", {dll, L"DS", L"after"}), 1);
}

TEST(CallDllInterfaceEx, AFaultInsideTheModuleGivesAnEmptyAnswer) {
    test_support::TempFolder install;
    std::wstring dll = path::Join(install.Path(), L"plugin\\broken.dll");
    test::CopyFixture(kUnsignedInterface, dll);
    test_support::LogCapture log;

    // The faulting call gives an empty string. The next call answers "done:" plus its argument,
    // which is the fixture's answer format.
    EXPECT_EQ(engine::CallDllInterfaceEx(dll, "Uninst", L"fault", false), L"");
    EXPECT_EQ(engine::CallDllInterfaceEx(dll, "Uninst", L"then", false), L"done:then");
    EXPECT_TRUE(log.Contains(L"call dll func fault, path=[" + dll + L"]"));
}

// CallDllInterfaceEx asks the export twice: first with a capacity of 260, then with the answer's
// length plus one. "abc" gives "done:abc", 8 characters, so the capacities are 260 and 9. The long
// case gives 9 + 300 = 309 characters, so 260 and 310. Both asks happen even when 260 was already
// enough.
TEST(CallDllInterfaceEx, AsksTwiceAndReturnsTheWholeAnswer) {
    struct Case {
        const wchar_t* argument;
        std::wstring answer;
    } cases[] = {
        {L"abc", L"done:abc"},
        {L"long", L"done:long" + std::wstring(300, L'x')},
    };
    for (const Case& c : cases) {
        test_support::TempFolder install;
        std::wstring dll = path::Join(install.Path(), L"plugin\\p.dll");
        test::CopyFixture(kUnsignedInterface, dll);
        test::CallLog calls;
        test_support::LogCapture log;

        std::wstring result = engine::CallDllInterfaceEx(dll, "Uninst", c.argument, false);

        EXPECT_EQ(result, c.answer);
        // Record: dllex, module, export, argument, capacity.
        std::vector<std::wstring> capacities;
        // Only five-field "dllex" records for this module and argument count here; the export name
        // in fields[2] is not checked.
        for (const auto& fields : calls.Records()) {
            if (fields.size() == 5 && fields[0] == L"dllex" && fields[1] == dll &&
                fields[3] == c.argument)
                capacities.push_back(fields[4]);
        }
        EXPECT_EQ(capacities,
                  (std::vector<std::wstring>{L"260", std::to_wstring(c.answer.size() + 1)}));
        EXPECT_TRUE(log.Contains(L"Call Dll Interface Ex ,path=[" + dll + L"]"));
    }
}

TEST(CallDllInterfaceEx, AnUnsignedModuleIsNotLoadedWhenChecked) {
    test_support::TempFolder install;
    std::wstring dll = path::Join(install.Path(), L"p.dll");
    test::CopyFixture(kUnsignedInterface, dll);
    test::CallLog calls;
    test_support::LogCapture log;
    // When checked, an unsigned module yields an empty answer and is never called, since no
    // "dllex" record appears.
    EXPECT_EQ(engine::CallDllInterfaceEx(dll, "Uninst", L"a", true), L"");
    EXPECT_EQ(calls.Count(L"dllex"), 0);
    EXPECT_TRUE(log.Contains(L"file[" + dll + L"] check sign fail"));
}

// ---- programs ----------------------------------------------------------------------------

TEST(RunExe, StartsAndWaitsOnlyWhenTheCheckAllows) {
    // Mirrors the DLL table: unsigned runs unchecked, is refused when checked, and signed runs
    // when checked.
    struct Case {
        const wchar_t* binary;
        bool verify;
        bool started;
    } cases[] = {
        {kUnsignedProgram, false, true},
        {kUnsignedProgram, true, false},
        {kSignedProgram, true, true},
    };
    for (const Case& c : cases) {
        test_support::TempFolder install;
        std::wstring exe = path::Join(install.Path(), L"update\\tool.exe");
        test::CopyFixture(c.binary, exe);
        test::CallLog calls;
        test_support::LogCapture log;

        // Arguments are the path, the command line, verify, wait (logged as sync[1]) and a 30000
        // ms timeout. The command line is passed through unchanged, quotes included.
        engine::RunExe(exe, L"--first \"two words\"", c.verify, true, 30000);

        SCOPED_TRACE(testing::PrintToString(c.binary));
        // Waiting means the program has recorded its start by the time RunExe returns.
        EXPECT_EQ(calls.Count(L"exe", {exe, L"--first \"two words\""}), c.started ? 1 : 0);
        // The begin line is logged even when the check refuses the program. The return line then
        // reports 0 for a refused program and 1 for a started one.
        EXPECT_TRUE(
            log.Contains(L"call exe begin, path=[" + exe + L"] cmd=[--first \"two words\"]"));
        EXPECT_TRUE(log.Contains(L"call exe return [" + std::to_wstring(c.started ? 1 : 0) +
                                 L"], path=[" + exe + L"], cmd=[--first \"two words\"], sync[1]"));
    }
}

TEST(RunExe, AMissingProgramIsNotEvenLogged) {
    test_support::TempFolder install;
    test_support::LogCapture log;
    // A missing file logs no "call exe" line at all. The existence test therefore comes before the
    // begin line, while the signature test comes after it.
    engine::RunExe(path::Join(install.Path(), L"missing.exe"), L"", false, true, 1000);
    EXPECT_FALSE(log.Contains(L"call exe"));
}

// Two copies with the same file name run from different folders, both kept alive by
// --fixture-stay. The loop polls up to 100 × 100 ms, about 10 s, until both have recorded "ready".
// RunExe should kill only the copy whose full path matches.
TEST(RunExe, AProgramAlreadyRunningFromThePathIsKilledFirst) {
    test_support::TempFolder install;
    std::wstring exe = path::Join(install.Path(), L"tool.exe");
    std::wstring other = path::Join(install.Path(), L"other\\tool.exe");
    test::CopyFixture(kUnsignedProgram, exe);
    test::CopyFixture(kUnsignedProgram, other);
    test::CallLog calls;
    std::vector<PROCESS_INFORMATION> running;
    for (const auto& image : {exe, other}) {
        std::wstring commandLine = L"\"" + image + L"\" --fixture-stay";
        STARTUPINFOW startup = {sizeof(startup)};
        PROCESS_INFORMATION process = {};
        ASSERT_TRUE(CreateProcessW(image.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                                   nullptr, nullptr, &startup, &process));
        running.push_back(process);
    }
    for (int i = 0; i < 100 && calls.Count(L"ready") < 2; ++i)
        Sleep(100);

    engine::RunExe(exe, L"--again", false, true, 30000);

    // The copy at the matching path ends within 5 s. The copy in "other" still times out on a zero
    // wait, so it is still running.
    EXPECT_EQ(WaitForSingleObject(running[0].hProcess, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(running[1].hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(calls.Count(L"exe", {exe, L"--again"}), 1);
    // Ends both copies and closes the process and thread handles that CreateProcessW returned.
    for (auto& process : running) {
        TerminateProcess(process.hProcess, 0);
        WaitForSingleObject(process.hProcess, 5000);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
}

// ---- the setup project's calls -------------------------------------------------------------

TEST(CallUninstallPrograms, CallsEachItemAfterItsCheckInFileOrder) {
    // Six items are tried in file order: a signed DLL with Para, an unsigned DLL, a signed DLL
    // whose SignType names another signer, a missing DLL, a signed program with a 70000 ms
    // WaitTime, and a Type "ocx" item.
    test_support::TempFolder install;
    test::CopyFixture(kSigned, path::Join(install.Path(), L"lpi\\KsSvc.dll"));
    test::CopyFixture(kUnsigned, path::Join(install.Path(), L"lpi\\Unsigned.dll"));
    test::CopyFixture(kSigned, path::Join(install.Path(), L"lpi\\Stranger.dll"));
    test::CopyFixture(kSignedProgram, path::Join(install.Path(), L"bin\\tool.exe"));
    Project project(
        install,
        L"<CallProgramOnUninst>"
        L"<Program FileName=\"lpi\\KsSvc.dll\" Type=\"dll\" FuncName=\"DS\" Para=\"p1\"/>"
        L"<Program FileName=\"lpi\\Unsigned.dll\" Type=\"dll\" FuncName=\"DS\"/>"
        L"<Program FileName=\"lpi\\Stranger.dll\" Type=\"DLL\" FuncName=\"DS\" "
        L"SignType=\"Nobody Ltd\"/>"
        L"<Program FileName=\"lpi\\Missing.dll\" Type=\"dll\" FuncName=\"DS\"/>"
        L"<Program FileName=\"bin\\tool.exe\" Type=\"EXE\" Cmdline=\"--c1\" "
        L"WaitTime=\"70000\"/>"
        L"<Program FileName=\"lpi\\KsSvc.dll\" Type=\"ocx\" FuncName=\"DS\" Para=\"p2\"/>"
        L"</CallProgramOnUninst>");
    ASSERT_TRUE(project.Loaded());
    test::CallLog calls;
    test_support::LogCapture log;

    // Each FileName is resolved against the install folder given here, so the expected paths are
    // dir plus the relative name.
    engine::CallUninstallPrograms(project.Config(), install.Path());

    std::wstring dir = install.Path();
    EXPECT_EQ(calls.Count(L"dll", {dir + L"\\lpi\\KsSvc.dll", L"DS", L"p1"}), 1);
    // Type "DLL" in capitals is still handled as a DLL, since it reaches the signer check. The
    // "ocx" item is never called.
    EXPECT_EQ(calls.Count(L"dll"), 1);  // neither the unsigned, the stranger's nor the "ocx"
    EXPECT_EQ(calls.Count(L"exe", {dir + L"\\bin\\tool.exe", L"--c1"}), 1);
    // The log line carries the SignType attribute, empty when absent. So the unsigned file fails a
    // plain check, and Stranger fails because its signer does not match the name given.
    EXPECT_TRUE(
        log.Contains(L"check sign fail, signType[], filepath[" + dir + L"\\lpi\\Unsigned.dll]"));
    EXPECT_TRUE(log.Contains(L"check sign fail, signType[Nobody Ltd], filepath[" + dir +
                             L"\\lpi\\Stranger.dll]"));
    EXPECT_TRUE(log.Contains(L"file[" + dir + L"\\lpi\\Missing.dll] is not exist"));
    EXPECT_TRUE(log.Contains(L"sync[1]"));
}

// Non-positive values become 50000. Values from 1 to 50000 pass unchanged, and anything above is
// capped, so 70000 → 50000, 1500 → 1500 and -1 → 50000.
TEST(UninstallProgramWait, NeverMoreThanFiftySeconds) {
    struct Case {
        int waitTime;
        DWORD wait;
    } cases[] = {{0, 50000},     {-1, 50000},    {1, 1},        {1500, 1500},
                 {50000, 50000}, {50001, 50000}, {70000, 50000}};
    for (const Case& c : cases)
        EXPECT_EQ(engine::UninstallProgramWait(c.waitTime), c.wait) << c.waitTime;
}

// The program never exits, so CallUninstallPrograms returns only when the 1500 ms wait ends. The
// bounds of 1000 to 20000 ms leave room for slow machines.
TEST(CallUninstallPrograms, AProgramThatOutlivesItsWaitIsLeftRunning) {
    test_support::TempFolder install;
    std::wstring exe = path::Join(install.Path(), L"bin\\slow.exe");
    test::CopyFixture(kSignedProgram, exe);
    Project project(install,
                    L"<CallProgramOnUninst><Program FileName=\"bin\\slow.exe\" "
                    L"Type=\"exe\" Cmdline=\"--fixture-stay\" WaitTime=\"1500\"/>"
                    L"</CallProgramOnUninst>");
    ASSERT_TRUE(project.Loaded());
    test::CallLog calls;

    ULONGLONG start = GetTickCount64();
    engine::CallUninstallPrograms(project.Config(), install.Path());
    ULONGLONG elapsed = GetTickCount64() - start;

    EXPECT_GE(elapsed, 1000u);
    EXPECT_LT(elapsed, 20000u);
    // Still running: the wait only ends the waiting.
    EXPECT_EQ(calls.Count(L"ready", {exe}), 1);
    // The program is still alive after the wait, so it is killed by path. The pause lets it exit
    // before the temp folder is cleaned up.
    engine::KillProcessByPath(exe.c_str());
    Sleep(500);
}

TEST(CallRundllItems, RunsTheSignedLauncherWithEachItem) {
    // The launcher name and the item's System value both follow the machine's bitness:
    // Utils\rundll64.exe with "64", or Utils\rundll.exe with "32".
    const wchar_t* launcherName = Is64BitMachine() ? L"Utils\\rundll64.exe" : L"Utils\\rundll.exe";
    const wchar_t* system = Is64BitMachine() ? L"64" : L"32";
    struct Case {
        const wchar_t* launcher;
        int runs;
    } cases[] = {{kSignedProgram, 1}, {kUnsignedProgram, 0}};
    for (const Case& c : cases) {
        test_support::TempFolder install;
        std::wstring launcher = path::Join(install.Path(), launcherName);
        test::CopyFixture(c.launcher, launcher);
        std::wstring dll = path::Join(install.Path(), L"Utils\\VRNShellExt.dll");
        test::CopyFixture(kUnsigned, dll);
        Project project(install, std::wstring(L"<RundllUnRegisterOnUnInst>") +
                                     L"<Item FileName=\"Utils\\VRNShellExt.dll\" System=\"" +
                                     system +
                                     L"\" Entry=\"ShellOpen_Varnel32W\" "
                                     L"Cmdline=\"--verb=UnInstall\" WaitTime=\"5000\"/>"
                                     L"<Item FileName=\"Utils\\Missing.dll\" Entry=\"E\"/>"
                                     L"</RundllUnRegisterOnUnInst>");
        ASSERT_TRUE(project.Loaded());
        test::CallLog calls;
        test_support::LogCapture log;

        engine::CallRundllItems(project.Config(), install.Path());

        // The launcher's command line is built as --dll="<full DLL path>", then --entry=<Entry>,
        // then the item's Cmdline, joined by spaces.
        EXPECT_EQ(calls.Count(L"exe", {launcher, L"--dll=\"" + dll +
                                                     L"\" --entry=ShellOpen_Varnel32W "
                                                     L"--verb=UnInstall"}),
                  c.runs);
        // "Missing.dll is not exist" is logged only when the launcher is signed, so the launcher
        // check comes before any item is looked at.
        EXPECT_EQ(log.Contains(L"Missing.dll] is not exist"), c.runs == 1);
    }
}

TEST(CPluginTask, RunsTheLauncherOnlyWithAParameterAndALauncher) {
    // Skips rather than overwrite a key that already existed on the machine.
    test_support::RegistryScope pluginKey(HKEY_LOCAL_MACHINE, kPluginKey, base::RegView::k32);
    if (pluginKey.Preexisting())
        GTEST_SKIP() << "the plug-in is installed on this machine";
    // A run needs both a launcher and a uninstall_cmd_param setting. Without either one, StartTask
    // logs result=0 code=-1.
    struct Case {
        const char* settings;
        bool withLauncher;
        const wchar_t* logLine;
    } cases[] = {
        {"[plugin_xd]\r\nuninstall_cmd_param=--remove-plugin\r\n", true,
         L"CPluginTask::StartTask result=1 code=0"},
        {"[plugin_xd]\r\nuninstall_cmd_param=--remove-plugin\r\n", false,
         L"CPluginTask::StartTask result=0 code=-1"},
        {"[plugin_xd]\r\nother=1\r\n", true, L"CPluginTask::StartTask result=0 code=-1"},
    };
    for (const Case& c : cases) {
        test_support::TempFolder install;
        // config.set in the install folder supplies the [plugin_xd] section; its
        // uninstall_cmd_param becomes the launcher's whole command line.
        install.File(L"config.set", c.settings);
        std::wstring launcher = path::Join(install.Path(), L"plugin\\launcher.exe");
        test::CopyFixture(kUnsignedProgram, launcher);
        {
            base::RegKey key;
            if (key.Open(HKEY_LOCAL_MACHINE, kPluginKey, KEY_SET_VALUE, base::RegView::k32))
                key.DeleteValue(L"Launcher");
        }
        if (c.withLauncher)
            pluginKey.SetString(L"Launcher", launcher);
        test::CallLog calls;
        test_support::LogCapture log;

        engine::CPluginTask().StartTask(install.Path());

        EXPECT_TRUE(log.Contains(c.logLine)) << testing::PrintToString(c.logLine);
        // The launcher is recorded exactly in the case whose log reports result=1.
        EXPECT_EQ(calls.Count(L"exe", {launcher, L"--remove-plugin"}),
                  std::wstring(c.logLine).find(L"result=1") != std::wstring::npos ? 1 : 0);
    }
}

// ---- the product's registry lists --------------------------------------------------------

TEST(CallRunList, CallsEachListedModuleByItsKindAndHonoursRegtest) {
    test_support::RegistryScope list(HKEY_LOCAL_MACHINE, kRunListKey, base::RegView::k32);
    if (list.Preexisting())
        GTEST_SKIP() << "the product is installed on this machine";
    test_support::TempFolder root;
    std::wstring dir = root.Dir(L"Wp");
    test::CopyFixture(kSignedProgram, dir + L"\\update\\clean.exe");
    test::CopyFixture(kSignedInterface, dir + L"\\plugin\\signed.dll");
    test::CopyFixture(kUnsignedInterface, dir + L"\\plugin\\unsigned.dll");
    test::CopyFixture(kUnsignedInterface, dir + L"\\plugin\\regtest.TPI");
    test::CopyFixture(kUnsignedInterface, root.Path() + L"\\outside.dll");
    test::CopyFixture(kSignedProgram, dir + L"\\update\\other.bat");
    // Each value covers one rule. The signed program runs with extra arguments, and the signed DLL
    // is called through CallDllInterfaceEx. The unsigned DLL is skipped. An unsigned .TPI with
    // /Regtest in its argument skips the check. A /Regtest path that climbs out with ".." is
    // refused. A signed .bat is not run, so the kind comes from the extension, not the signature.
    list.SetString(L"update\\clean.exe", L"--mode=run");
    list.SetString(L"plugin\\signed.dll", L"sarg");
    list.SetString(L"plugin\\unsigned.dll", L"uarg");
    list.SetString(L"plugin\\regtest.TPI", L"targ /Regtest");
    list.SetString(L"..\\outside.dll", L"oarg /Regtest");
    list.SetString(L"update\\other.bat", L"barg");
    list.SetString(L"plugin\\missing.dll", L"marg");
    test::CallLog calls;
    test_support::LogCapture log;

    engine::CallRunList(dir);

    // Programs get " --PRODUCT=kesti --PID=" appended to their listed argument; the PID value is
    // empty here.
    EXPECT_EQ(
        calls.Count(L"exe", {dir + L"\\update\\clean.exe", L"--mode=run --PRODUCT=kesti --PID="}),
        1);
    // The count is 2 because each interface call asks twice, as the capacity test shows.
    EXPECT_EQ(calls.Count(L"dllex", {dir + L"\\plugin\\signed.dll", L"sarg"}), 2);
    EXPECT_EQ(calls.Count(L"dllex", {dir + L"\\plugin\\regtest.TPI", L"targ /Regtest"}), 2);
    EXPECT_EQ(calls.Count(L"dllex", {L"uarg"}), 0);
    EXPECT_EQ(calls.Count(L"dllex", {L"oarg"}), 0);
    EXPECT_EQ(calls.Count(L"exe", {L"barg"}), 0);
    EXPECT_TRUE(log.Contains(L"CallDllInterfaceEx return value=done:sarg"));
    EXPECT_TRUE(log.Contains(L"Regtest, no need to check sign."));
    EXPECT_TRUE(log.Contains(L"file extension:.TPI"));
    EXPECT_TRUE(
        log.Contains(L"call exe begin, path=[" + dir + L"\\update\\clean.exe] ,cmd=[--mode=run"));
    EXPECT_TRUE(log.Contains(L"refuse listed program outside the install folder: ..\\outside.dll"));
}

// Listed DLLs are called through their "Uninst" export with the listed argument. Listed programs
// get " /uninstall /product=bizhi" appended. Both pass through the signature check, which refuses
// the unsigned DLL.
TEST(CallFilePe, CallsSignedDllsAndProgramsWithTheUninstallArguments) {
    test_support::RegistryScope list(HKEY_LOCAL_MACHINE, engine::kFilePeSubKey, base::RegView::k32);
    if (list.Preexisting())
        GTEST_SKIP() << "the product is installed on this machine";
    test_support::TempFolder root;
    std::wstring dir = root.Dir(L"Wp");
    test::CopyFixture(kSigned, dir + L"\\lpi\\pe.dll");
    test::CopyFixture(kSignedProgram, dir + L"\\lpi\\pe.exe");
    test::CopyFixture(kUnsigned, dir + L"\\lpi\\unsigned.dll");
    list.SetString(L"lpi\\pe.dll", L"dll argument");
    list.SetString(L"lpi\\pe.exe", L"--exe-arg");
    list.SetString(L"lpi\\unsigned.dll", L"never");
    test::CallLog calls;
    test_support::LogCapture log;

    engine::CallFilePe(dir);

    EXPECT_EQ(calls.Count(L"dll", {dir + L"\\lpi\\pe.dll", L"Uninst", L"dll argument"}), 1);
    EXPECT_EQ(calls.Count(L"exe", {dir + L"\\lpi\\pe.exe", L"--exe-arg /uninstall /product=bizhi"}),
              1);
    EXPECT_EQ(calls.Count(L"dll", {L"never"}), 0);
    EXPECT_TRUE(log.Contains(L"file[" + dir + L"\\lpi\\unsigned.dll] check sign fail."));
}

// The helper is found at a fixed path under the install folder. Its Uninst export is called once,
// and every "dll" record's last field, the argument, must be empty.
TEST(CallHelperUninst, CallsUninstOfTheSignedHelperWithAnEmptyText) {
    test_support::TempFolder install;
    std::wstring dll = install.Path() + L"\\wallpaperhelper\\Pelmora12.dll";
    test::CopyFixture(kSigned, dll);
    test::CallLog calls;
    engine::CallHelperUninst(install.Path());
    auto records = calls.Records();
    ASSERT_EQ(calls.Count(L"dll", {dll, L"Uninst"}), 1);
    for (const auto& fields : records) {
        if (!fields.empty() && fields[0] == L"dll") {
            EXPECT_EQ(fields.back(), L"");
        }
    }
}

}  // namespace
