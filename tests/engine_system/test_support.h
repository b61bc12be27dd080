// Fixtures of the engine's system tests beyond tests/support (temporary folders, registry keys,
// the log, junctions): the fake product's call log and binaries, scheduled tasks, registry checks.
#pragma once

#include <windows.h>
#include <taskschd.h>

#include <string>
#include <vector>

#include "base/com_ptr.h"
#include "tests/support/junction.h"
#include "tests/support/log_capture.h"
#include "tests/support/registry_scope.h"
#include "tests/support/temp_folder.h"

namespace test {

// The fake product's record of calls (C:\kesti_fixture\calls.log), emptied on construction.
class CallLog {
  public:
    CallLog();
    // The records, each split at tabs.
    std::vector<std::vector<std::wstring>> Records() const;
    // Records whose first field is `kind` and that contain every one of `parts` as a field.
    int Count(const std::wstring& kind, const std::vector<std::wstring>& parts = {}) const;
};

// The Task Scheduler's root folder, connected as the current user; null when the scheduler
// cannot be reached. COM must be initialised on the thread.
base::ComPtr<ITaskFolder> TaskRootFolder();
// Registers (or replaces) the task `name` in the root folder from the inner part of a task
// definition (triggers, settings, actions), run with the user's interactive token.
bool RegisterTaskXml(const wchar_t* name, const std::wstring& definition);

// A fake product binary that the build copied next to the test executable.
std::wstring FixtureBinary(const wchar_t* name);
// Copies a fake product binary to `target` (folders made).
void CopyFixture(const wchar_t* name, const std::wstring& target);
// The registry view the product's keys live in: the 32-bit one, in the 32-bit and the 64-bit build
// alike, so that a key the code opens in its process's own view is caught in the 64-bit build.
inline constexpr REGSAM kProductView = KEY_WOW64_32KEY;
bool ValueExists(HKEY root, const wchar_t* subKey, const wchar_t* name, REGSAM view = kProductView);
bool KeyExists(HKEY root, const wchar_t* subKey, REGSAM view = kProductView);

}  // namespace test
