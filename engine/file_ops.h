// File-system operations of the uninstall steps: deleting the install's files and folders while
// recording what cannot be deleted, moving locked files aside, and the batch that the system runs
// once at the next logon. The walks and removals they stand on are base/file_tree.h's, and follow
// no link either: a link met is removed itself, never what it points to, and one that cannot be
// removed without touching its target is left in place and logged, never moved or scheduled.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "base/handle.h"

namespace engine {

// Paths the uninstall could not delete; the RunOnce step handles them at the end.
using Leftovers = std::vector<std::wstring>;
// Called once per file a tree walk met (deleted or not).
using FileStepCallback = void (*)(void* context);

// A folder: base::ShellDeleteFolder; a link: the link alone; a file: base::DeleteFileItself, and
// where that refuses, DeleteFileW, then again once made normal. When the path still exists
// afterwards it is appended to `leftovers`; false. Given `unconfirmed`, a file whose deletion
// succeeded goes there instead of being looked up again (true): the caller confirms it later
// (DeleteTree, when the folder still lists something).
bool DeleteOrRecord(const std::wstring& path, Leftovers& leftovers,
                    Leftovers* unconfirmed = nullptr);
// Deletes a folder tree entry by entry: files with DeleteOrRecord (then `callback` once each,
// whatever the result), sub-folders recursively, then the folder itself. False for an empty or
// too long (260+) path.
bool DeleteTree(const std::wstring& folder, Leftovers& leftovers,
                FileStepCallback callback = nullptr, void* context = nullptr);
// Deletes every file below `folder` whose extension (with its dot) equals `extension` without
// regard to case; what is locked is moved aside and scheduled for deletion at the next start.
bool PurgeByExtension(const std::wstring& folder, const std::wstring& extension);
// True when the path is gone: deleted, deleted once made normal, missing, or an empty folder
// that could be removed.
bool ForceDelete(const std::wstring& path);
// Moves a file or folder to a fresh "{GUID}.tmp" name in a temporary folder on the same drive:
// the user's temporary folder on the Windows drive, "<drive>:\.temp" (hidden) elsewhere.
bool MoveToTemp(const std::wstring& path, std::wstring& newPath);
// The batch that removes at the next logon what could be removed neither now nor by a pending
// rename. Created on the first line, in the temporary folder, named vrn*.bat.
class RunOnceBatch {
  public:
    RunOnceBatch() = default;
    RunOnceBatch(const RunOnceBatch&) = delete;
    RunOnceBatch& operator=(const RunOnceBatch&) = delete;

    enum class Command { kDeleteFile, kRemoveTree, kRemoveEmptyFolder };
    // Appends `del /q "<path>" `, `rd /s /q "<path>" ` or `rd /q "<path>" ` and a line break.
    // False when the path cannot be written so that cmd.exe reads the same name back (see
    // BatchPathText) or the batch cannot be created.
    bool AddLine(Command command, const std::wstring& path);
    bool IsCreated() const { return file_.IsValid(); }
    const std::wstring& Path() const { return path_; }
    void Close() { file_.Reset(); }

  private:
    bool Create();
    bool WriteText(const std::string& text);

    base::UniqueHandle file_;
    std::wstring path_;
};

// The text of one batch line for `path`, in the OEM code page that cmd.exe reads batches in,
// with the trailing blank and CR LF. Empty when the path cannot be written so that it names
// the same file: its characters do not survive the code page and it has no usable 8.3 name.
// A "%" is doubled, since cmd.exe expands variables even inside quotes.
std::string BatchLine(RunOnceBatch::Command command, const std::wstring& path);

// The last step of the uninstall: leftovers outside `installDir` are refused; files are moved
// aside and scheduled, or written to the batch; folders are removed, moved aside and scheduled,
// or written to the batch; "<drive>:\.temp" is scheduled; the batch deletes itself last and is
// registered under HKLM\...\RunOnce; then `installDir` goes when empty. Empties `leftovers`.
bool WriteRunOnceBatch(Leftovers& leftovers, const std::wstring& installDir);

// Ends a created batch with the line that deletes the batch itself and registers it under
// HKLM\...\RunOnce (32-bit view), the value named after the batch file. False when nothing was
// created or the value could not be written.
bool RegisterRunOnceBatch(RunOnceBatch& batch);

}  // namespace engine
