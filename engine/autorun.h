// The product's autorun: the Run values of both users and both registry views, the logon task,
// and the autorun switch in the product's settings file.
#pragma once

#include <windows.h>

#include <string>

namespace engine {

inline constexpr wchar_t kAutorunName[] = L"kestiwp-srv";
inline constexpr wchar_t kRunValueName[] = L"kestiwp";
inline constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kAutorunDescription[] = L"Starts kestiwp-srv when a user logs on.";
// What the product's autorun program is started with, from the task and from the Run value.
inline constexpr wchar_t kAutorunArguments[] = L"/autorun --from=task";

// What SetAutorun is to do.
struct AutorunSetting {
    bool enable = false;
    const wchar_t* path = nullptr;         // the program; one pair of enclosing quotes is dropped
    const wchar_t* name = nullptr;         // null: kAutorunName
    const wchar_t* description = nullptr;  // null: kAutorunDescription
    int delaySeconds = 0;                  // after the logon, before the task starts the program
};

class Autorun {
  public:
    // Deletes the value `name` under the Run key of HKEY_CURRENT_USER, then of
    // HKEY_LOCAL_MACHINE (the calling process's view). Always 1: a missing value is no error.
    int DeleteAutorunValue(const wchar_t* name);
    // Deletes the task `name` from the Task Scheduler's root folder. 1 once the delete request
    // was made (a missing task included), 0 when the scheduler could not be reached.
    int DeleteAutorunTask(const wchar_t* name);

    // Enable: the logon task `name` that starts the quoted path with kAutorunArguments, or, when
    // the Task Scheduler cannot make one, the machine Run value `name` with the same command.
    // Disable: the task and both Run values of that name go. False when the path is null, or
    // when neither the task nor the Run value could be made.
    bool SetAutorun(const AutorunSetting& setting);

    // Makes sure the task `name` in the scheduler's root folder starts `program` (quoted) with
    // `arguments` in the program's folder `delaySeconds` after the current user logs on, with the
    // highest rights. An existing task whose first action runs a program is corrected and
    // enabled in place; otherwise a new task is registered (created or replaced).
    bool CreateLogonTask(const wchar_t* name, const std::wstring& program, const wchar_t* arguments,
                         const wchar_t* description, int delaySeconds);
    // Sets HKLM\...\Run `name` (32-bit view) to "<program> <arguments>" unless it already holds
    // that text, ignoring case. False when the key cannot be opened or written.
    bool SetRunValue(const wchar_t* name, const std::wstring& program, const wchar_t* arguments);
};

// The autorun step of the uninstall: switches autorun off in <installDir>\config.set, deletes
// the kestiwp-srv value and task, and the machine Run value kestiwp in the 32-bit view and, on
// 64-bit Windows, in the 64-bit view.
// Writes "open=1" or "open=0" into the auto_run section of the product's settings file, but
// only into a file that is the settings file itself (or a new one): through a link or a second
// name of another file the write would edit a file of the user's that only looks like the
// product's. False when nothing was written.
bool SwitchAutorun(const std::wstring& settings, bool on);

void RemoveAutorun(const std::wstring& installDir);

}  // namespace engine
