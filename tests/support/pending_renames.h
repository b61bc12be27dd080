// The system's list of renames and deletions to carry out at the next start
// (HKLM\SYSTEM\CurrentControlSet\Control\Session Manager, PendingFileRenameOperations), as tests
// of MoveFileExW(..., MOVEFILE_DELAY_UNTIL_REBOOT) read it back.
#pragma once

#include <string>
#include <vector>

namespace test_support {

// Every name in the list, sources and targets alike, as stored ("\??\C:\..."; an empty target
// means a deletion). Empty when there is no list.
std::vector<std::wstring> PendingRenameNames();
// True when a name in the list ends with `path` (compared without regard to case, so that the
// stored "\??\" prefix does not matter).
bool IsNamedInPendingRenames(const std::wstring& path);

}  // namespace test_support
