#include "engine/autorun.h"

#include <objbase.h>
#include <taskschd.h>

#include <lmcons.h>

#include "base/com.h"
#include "base/com_ptr.h"
#include "base/file_identity.h"
#include "base/log.h"
#include "base/path.h"
#include "base/reg_key.h"
#include "base/strings.h"
#include "product/product_info.h"
#include "sysinfo/os_version.h"

namespace engine {
namespace {

// The Task Scheduler 2.0 class; spelled out here so that no import library is needed for it.
constexpr CLSID kClsidTaskScheduler = {
    0x0f87369f, 0xa4e5, 0x4cfc, {0xbd, 0x3e, 0x73, 0xe6, 0x15, 0x45, 0x72, 0xdd}};

void DeleteRunValue(HKEY root, const wchar_t* name, base::RegView view) {
    base::RegKey key;
    if (key.Open(root, kRunKey, KEY_ALL_ACCESS, view))
        key.DeleteValue(name);
}

// The logon trigger's own interface, which mingw-w64's taskschd.h lacks.
MIDL_INTERFACE("72DADE38-FAE4-4b3e-BAF4-5D009AF02B1C")
LogonTriggerInterface : public ITrigger {
    virtual HRESULT STDMETHODCALLTYPE get_Delay(BSTR * delay) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Delay(BSTR delay) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_UserId(BSTR * user) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_UserId(BSTR user) = 0;
};
constexpr IID kIidLogonTrigger = {
    0x72dade38, 0xfae4, 0x4b3e, {0xba, 0xf4, 0x5d, 0x00, 0x9a, 0xf0, 0x2b, 0x1c}};

constexpr wchar_t kTriggerId[] = L"Trigger1";
constexpr wchar_t kAdministratorsGroup[] = L"BUILTIN\\Administrators";

// The Task Scheduler service of the local machine, connected as the current user. COM must be
// initialised on the thread.
bool ConnectTaskService(base::ComPtr<ITaskService>& service) {
    // The process may have set its security already (or COM may have set the default on first
    // use); then this answers RPC_E_TOO_LATE and the existing settings stay, which is fine.
    CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
                         RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
    if (FAILED(CoCreateInstance(kClsidTaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                __uuidof(ITaskService), service.PutVoid())))
        return false;
    VARIANT empty;
    VariantInit(&empty);
    if (FAILED(service->Connect(empty, empty, empty, empty)))
        Log(L"Task Scheduler connect failed");
    return true;
}

std::wstring CurrentUserName() {
    wchar_t name[UNLEN + 1] = {};
    DWORD length = UNLEN + 1;
    if (!GetUserNameW(name, &length))
        return L"";
    return name;
}

// What the task's program action is to hold.
struct TaskCommand {
    std::wstring path;  // quoted
    std::wstring arguments;
    std::wstring workingDirectory;
};

// The folder of a quoted program path.
std::wstring ProgramFolder(const std::wstring& quotedProgram) {
    std::wstring program = quotedProgram;
    if (!program.empty() && program.front() == L'"')
        program.erase(0, 1);
    if (!program.empty() && program.back() == L'"')
        program.pop_back();
    return path::DirName(program);
}

// Sets `value` through `put` when `get` reads something else; true when it had to.
template <typename Get, typename Put>
bool Correct(Get get, Put put, const std::wstring& value, bool& failed) {
    base::Bstr current;
    if (SUCCEEDED(get(current.Put())) && base::EqualsNoCase(current.Text(), value))
        return false;
    if (FAILED(put(base::Bstr(value).Get())))
        failed = true;
    return true;
}

// The existing task `name`: when its first action runs a program, that action is made to run
// `wanted` and the task is enabled. A definition read from a registered task is a copy, so
// whatever changed is registered again with the task's own account. Answers 1 when the task is
// as wanted, 0 when correcting it failed, -1 when it has no program action to correct.
int CorrectExistingTask(const base::ComPtr<ITaskFolder>& root, const wchar_t* name,
                        const base::ComPtr<IRegisteredTask>& task, const TaskCommand& wanted) {
    base::ComPtr<ITaskDefinition> definition;
    base::ComPtr<IActionCollection> actions;
    base::ComPtr<IAction> first;
    LONG count = 0;
    if (FAILED(task->get_Definition(definition.Put())) || !definition ||
        FAILED(definition->get_Actions(actions.Put())) || !actions ||
        FAILED(actions->get_Count(&count)) || count < 1 ||
        FAILED(actions->get_Item(1, first.Put())) || !first)
        return -1;
    base::ComPtr<IExecAction> action;
    if (FAILED(first->QueryInterface(__uuidof(IExecAction), action.PutVoid())) || !action)
        return -1;

    bool failed = false;
    IExecAction* exec = action.Get();
    bool changed = false;
    changed |= Correct([exec](BSTR* v) { return exec->get_Path(v); },
                       [exec](BSTR v) { return exec->put_Path(v); }, wanted.path, failed);
    changed |= Correct([exec](BSTR* v) { return exec->get_WorkingDirectory(v); },
                       [exec](BSTR v) { return exec->put_WorkingDirectory(v); },
                       wanted.workingDirectory, failed);
    changed |= Correct([exec](BSTR* v) { return exec->get_Arguments(v); },
                       [exec](BSTR v) { return exec->put_Arguments(v); }, wanted.arguments, failed);

    base::ComPtr<ITaskSettings> settings;
    VARIANT_BOOL enabled = VARIANT_FALSE;
    if (FAILED(definition->get_Settings(settings.Put())) || !settings)
        return 0;
    if (FAILED(settings->get_Enabled(&enabled)) || enabled != VARIANT_TRUE) {
        changed = true;
        if (FAILED(settings->put_Enabled(VARIANT_TRUE)))
            failed = true;
    }
    if (failed)
        return 0;
    if (!changed)
        return 1;

    // Registered again under the account and logon type it already has.
    std::wstring user;
    TASK_LOGON_TYPE logonType = TASK_LOGON_INTERACTIVE_TOKEN;
    base::ComPtr<IPrincipal> principal;
    if (SUCCEEDED(definition->get_Principal(principal.Put())) && principal) {
        base::Bstr userId;
        if (SUCCEEDED(principal->get_UserId(userId.Put())))
            user = userId.Text();
        TASK_LOGON_TYPE type = TASK_LOGON_NONE;
        if (SUCCEEDED(principal->get_LogonType(&type)) && type != TASK_LOGON_NONE)
            logonType = type;
    }
    if (user.empty())
        user = CurrentUserName();
    base::ComPtr<IRegisteredTask> registered;
    HRESULT hr = root->RegisterTaskDefinition(
        base::Bstr(name).Get(), definition.Get(), TASK_CREATE_OR_UPDATE,
        base::Variant(user, true).Get(), base::Variant().Get(), logonType, base::Variant().Get(),
        registered.Put());
    if (FAILED(hr))
        Log(L"update task %s failed, hr = 0x%08X", name, static_cast<unsigned>(hr));
    return SUCCEEDED(hr) ? 1 : 0;
}

// Fills a new definition: author and description, the logon trigger, the program action, the
// principal and the settings. False at the first part the scheduler refuses.
bool FillLogonTask(ITaskDefinition* definition, const std::wstring& user,
                   const TaskCommand& command, const wchar_t* description, int delaySeconds) {
    base::ComPtr<IRegistrationInfo> info;
    if (FAILED(definition->get_RegistrationInfo(info.Put())) || !info ||
        FAILED(info->put_Author(base::Bstr(user).Get())) ||
        FAILED(info->put_Description(base::Bstr(description).Get())))
        return false;

    base::ComPtr<ITriggerCollection> triggers;
    base::ComPtr<ITrigger> trigger;
    base::ComPtr<LogonTriggerInterface> logon;
    if (delaySeconds < 0)
        delaySeconds = 0;
    std::wstring delay = base::Format(32, L"PT%dM%dS", delaySeconds / 60, delaySeconds % 60);
    if (FAILED(definition->get_Triggers(triggers.Put())) || !triggers ||
        FAILED(triggers->Create(TASK_TRIGGER_LOGON, trigger.Put())) || !trigger ||
        FAILED(trigger->QueryInterface(kIidLogonTrigger, logon.PutVoid())) || !logon ||
        FAILED(logon->put_Id(base::Bstr(kTriggerId).Get())) ||
        FAILED(logon->put_Enabled(VARIANT_TRUE)) ||
        FAILED(logon->put_UserId(base::Bstr(user).Get())) ||
        FAILED(logon->put_Delay(base::Bstr(delay).Get())))
        return false;

    base::ComPtr<IActionCollection> actions;
    base::ComPtr<IAction> action;
    base::ComPtr<IExecAction> exec;
    if (FAILED(definition->get_Actions(actions.Put())) || !actions ||
        FAILED(actions->Create(TASK_ACTION_EXEC, action.Put())) || !action ||
        FAILED(action->QueryInterface(__uuidof(IExecAction), exec.PutVoid())) || !exec ||
        FAILED(exec->put_Path(base::Bstr(command.path).Get())) ||
        FAILED(exec->put_Arguments(base::Bstr(command.arguments).Get())) ||
        FAILED(exec->put_WorkingDirectory(base::Bstr(command.workingDirectory).Get())))
        return false;

    base::ComPtr<IPrincipal> principal;
    if (FAILED(definition->get_Principal(principal.Put())) || !principal ||
        FAILED(principal->put_Id(base::Bstr(user).Get())) ||
        FAILED(principal->put_GroupId(base::Bstr(kAdministratorsGroup).Get())) ||
        FAILED(principal->put_RunLevel(TASK_RUNLEVEL_HIGHEST)))
        return false;

    base::ComPtr<ITaskSettings> settings;
    base::ComPtr<IIdleSettings> idle;
    return SUCCEEDED(definition->get_Settings(settings.Put())) && settings &&
           SUCCEEDED(settings->put_StopIfGoingOnBatteries(VARIANT_FALSE)) &&
           SUCCEEDED(settings->put_DisallowStartIfOnBatteries(VARIANT_FALSE)) &&
           SUCCEEDED(settings->put_AllowHardTerminate(VARIANT_FALSE)) &&
           SUCCEEDED(settings->put_ExecutionTimeLimit(base::Bstr(L"PT0S").Get())) &&
           SUCCEEDED(settings->get_IdleSettings(idle.Put())) && idle &&
           SUCCEEDED(idle->put_StopOnIdleEnd(VARIANT_FALSE));
}

bool RegisterLogonTask(const base::ComPtr<ITaskService>& service,
                       const base::ComPtr<ITaskFolder>& root, const wchar_t* name,
                       const TaskCommand& command, const wchar_t* description, int delaySeconds) {
    std::wstring user = CurrentUserName();
    base::ComPtr<ITaskDefinition> definition;
    if (FAILED(service->NewTask(0, definition.Put())) || !definition)
        return false;
    if (!FillLogonTask(definition.Get(), user, command, description, delaySeconds))
        return false;
    base::ComPtr<IRegisteredTask> registered;
    return SUCCEEDED(root->RegisterTaskDefinition(
        base::Bstr(name).Get(), definition.Get(), TASK_CREATE_OR_UPDATE,
        base::Variant(user, true).Get(), base::Variant().Get(), TASK_LOGON_INTERACTIVE_TOKEN,
        base::Variant().Get(), registered.Put()));
}

}  // namespace

int Autorun::DeleteAutorunValue(const wchar_t* name) {
    if (!name || !*name)
        return 1;
    DeleteRunValue(HKEY_CURRENT_USER, name, base::RegView::kDefault);
    DeleteRunValue(HKEY_LOCAL_MACHINE, name, base::RegView::k32);
    return 1;
}

int Autorun::DeleteAutorunTask(const wchar_t* name) {
    // No task is ever deleted by an empty name; there is simply nothing of that name.
    if (!name || !*name)
        return 1;
    base::ComScope com;
    if (!com.Ok())
        return 0;
    base::ComPtr<ITaskService> service;
    if (!ConnectTaskService(service))
        return 0;
    base::ComPtr<ITaskFolder> root;
    if (SUCCEEDED(service->GetFolder(base::Bstr(L"\\").Get(), root.Put())) && root)
        root->DeleteTask(base::Bstr(name).Get(), 0);
    return 1;
}

bool Autorun::SetAutorun(const AutorunSetting& setting) {
    if (!setting.path)
        return false;
    const wchar_t* name = setting.name ? setting.name : kAutorunName;
    if (!setting.enable) {
        DeleteAutorunTask(name);
        DeleteAutorunValue(name);
        return true;
    }
    std::wstring path = setting.path;
    if (!path.empty() && path.front() == L'"')
        path.erase(0, 1);
    if (!path.empty() && path.back() == L'"')
        path.pop_back();
    std::wstring program = L"\"" + path + L"\"";
    const wchar_t* description = setting.description ? setting.description : kAutorunDescription;

    if (CreateLogonTask(name, program, kAutorunArguments, description, setting.delaySeconds)) {
        Log(L"Add auto run task schedule success, %s", path.c_str());
        return true;
    }
    bool done = SetRunValue(name, program, kAutorunArguments);
    Log(L"Add auto run register, %s", path.c_str());
    return done;
}

bool Autorun::CreateLogonTask(const wchar_t* name, const std::wstring& program,
                              const wchar_t* arguments, const wchar_t* description,
                              int delaySeconds) {
    base::ComScope com;
    if (!com.Ok())
        return false;
    base::ComPtr<ITaskService> service;
    if (!ConnectTaskService(service))
        return false;
    base::ComPtr<ITaskFolder> root;
    if (FAILED(service->GetFolder(base::Bstr(L"\\").Get(), root.Put())) || !root)
        return false;

    TaskCommand wanted{program, arguments ? arguments : L"", ProgramFolder(program)};
    base::ComPtr<IRegisteredTask> existing;
    if (SUCCEEDED(root->GetTask(base::Bstr(name).Get(), existing.Put())) && existing) {
        int corrected = CorrectExistingTask(root, name, existing, wanted);
        if (corrected >= 0)
            return corrected > 0;
    }
    return RegisterLogonTask(service, root, name, wanted, description, delaySeconds);
}

bool Autorun::SetRunValue(const wchar_t* name, const std::wstring& program,
                          const wchar_t* arguments) {
    base::RegKey key;
    if (!key.Open(HKEY_LOCAL_MACHINE, kRunKey, KEY_QUERY_VALUE | KEY_SET_VALUE, base::RegView::k32))
        return false;
    std::wstring wanted = program + L" " + (arguments ? arguments : L"");
    std::wstring current;
    // 520 bytes: what the product itself reads back; a longer value simply gets rewritten.
    if (key.QueryString(name, current, 260) && base::EqualsNoCase(current, wanted))
        return true;
    return key.SetString(name, wanted);
}

bool SwitchAutorun(const std::wstring& settings, bool on) {
    DWORD names = 0;
    base::EntryKind kind = base::ExamineEntry(settings, &names);
    if ((kind != base::EntryKind::kPlain && kind != base::EntryKind::kMissing) || names > 1) {
        Log(L"%s is a link or has other names, not changed", settings.c_str());
        return false;
    }
    return WritePrivateProfileStringW(L"auto_run", L"open", on ? L"1" : L"0", settings.c_str()) !=
           0;
}

void RemoveAutorun(const std::wstring& installDir) {
    // Only an existing settings file is switched: writing creates the file, and a new file in
    // the install folder is not on the install-root list, so the sweep would leave it behind.
    std::wstring settings = path::Join(installDir, product::kSettingsFile);
    if (!installDir.empty() && path::FileExists(settings))
        SwitchAutorun(settings, false);

    Autorun autorun;
    Log(L"Delete AutoRun Registry, ret = %d", autorun.DeleteAutorunValue(kAutorunName));
    Log(L"Delete AutoRun Task Schedule, ret = %d", autorun.DeleteAutorunTask(kAutorunName));

    // The product's installer is a 32-bit program, so its machine Run value normally lives in
    // the 32-bit view; a 64-bit helper of the product may have written the 64-bit one too.
    DeleteRunValue(HKEY_LOCAL_MACHINE, kRunValueName, base::RegView::k32);
    if (Is64BitMachine())
        DeleteRunValue(HKEY_LOCAL_MACHINE, kRunValueName, base::RegView::k64);
}

}  // namespace engine
