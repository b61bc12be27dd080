// What the system tells of processes: the own parent, and a process's image path.
#pragma once

#include <windows.h>

namespace base {

// The id of the process that started this one; (DWORD)-1 when it cannot be read.
DWORD ParentProcessId();

// The image path of a process (long form), at most `capacity` characters with the terminator.
// Returns its length; 0 on failure or for a capacity below 100. Failures are logged when
// logFailures is set.
int GetProcessImagePath(DWORD processId, wchar_t* buffer, int capacity, bool logFailures = true);

}  // namespace base
