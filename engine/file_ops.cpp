#include "engine/file_ops.h"

#include "base/file_identity.h"
#include "base/file_tree.h"
#include "base/handle.h"
#include "base/log.h"
#include "base/path.h"
#include "base/reg_key.h"
#include "base/strings.h"
#include "engine/install_dir_guard.h"

namespace engine {

namespace {

constexpr size_t kMaxWalkPath = MAX_PATH;  // 260 characters and more are left alone
constexpr wchar_t kRunOnceKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// True when the folder lists no entry but "." and "..".
bool IsEmptyFolder(const std::wstring& folder) {
    bool empty = true;
    base::TreeWalk walk;
    walk.visit = [&](const base::TreeEntry&) {
        empty = false;
        return base::WalkStep::kStop;
    };
    base::WalkTree(folder, walk);
    return empty;
}

// Text in the OEM code page that reads back to exactly `text`; empty when it does not.
std::string ToOemExactly(const std::wstring& text) {
    if (text.empty())
        return {};
    for (wchar_t c : text) {
        // A line break inside a name would start a second command.
        if (c < 0x20)
            return {};
    }
    // Without best-fit mapping a character the code page lacks turns into its default
    // character, so the text no longer reads back.
    std::string oem = base::ToCodePage(CP_OEMCP, text, WC_NO_BEST_FIT_CHARS);
    return !oem.empty() && base::FromCodePage(CP_OEMCP, oem) == text ? oem : std::string();
}

}  // namespace

bool DeleteOrRecord(const std::wstring& path, Leftovers& leftovers, Leftovers* unconfirmed) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (path.empty() || attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    bool deleted = false;
    // A file its attributes show as plain goes through one handle of the file itself, checked
    // against hidden links; what refuses (a link found out, a locked file) is taken below.
    if (!base::IsLink(attributes) && !base::IsFolder(attributes) && base::DeleteFileItself(path)) {
        deleted = true;
    } else if (base::IsLinkAt(path, attributes)) {
        base::RemoveLink(path);
    } else if (base::IsFolder(attributes)) {
        base::ShellDeleteFolder(path);
    } else {
        deleted = base::DeleteFileMadeNormal(path);
    }
    if (deleted) {
        // Spelt as the readers of the log expect the line, misspelling and all.
        Log(L"DeleteFile:%s suceesss", path.c_str());
        if (unconfirmed) {
            unconfirmed->push_back(path);
            return true;
        }
    }
    if (base::IsGone(path))
        return true;
    leftovers.push_back(path);
    return false;
}

bool DeleteTree(const std::wstring& folder, Leftovers& leftovers, FileStepCallback callback,
                void* context) {
    if (folder.empty() || folder.size() >= kMaxWalkPath)
        return false;
    if (base::IsLink(GetFileAttributesW(folder.c_str()))) {
        DeleteOrRecord(folder, leftovers);
        return true;
    }
    // The files of each open folder whose deletion succeeded, innermost folder last.
    std::vector<Leftovers> unconfirmed;
    base::TreeWalk walk;
    walk.maxPath = kMaxWalkPath;
    walk.visit = [&](const base::TreeEntry& entry) {
        if (entry.folder)
            return base::WalkStep::kNext;
        // A file, or a link (removed itself, and counted like the file it stands for).
        DeleteOrRecord(entry.path, leftovers, &unconfirmed.back());
        if (callback)
            callback(context);
        return base::WalkStep::kNext;
    };
    walk.enter = [&](const std::wstring&) { unconfirmed.emplace_back(); };
    walk.leave = [&](const std::wstring& dir) {
        Leftovers deleted = std::move(unconfirmed.back());
        unconfirmed.pop_back();
        // Emptied by the walk, the folder goes by itself: the shell's delete, which DeleteOrRecord
        // uses for a folder, cost far more than the removal, once per folder of the install.
        if (RemoveDirectoryW(dir.c_str()) && base::IsGone(dir))
            return;
        // A deleted file stays while another program holds it open. Only a folder that would not
        // go may still hold one, so only then is each file deleted above looked up again (a
        // lookup of a missing name is slow, one per file of the install).
        if (!IsEmptyFolder(dir)) {
            for (const std::wstring& file : deleted) {
                if (!base::IsGone(file))
                    leftovers.push_back(file);
            }
        }
        DeleteOrRecord(dir, leftovers);
    };
    base::WalkTree(folder, walk);
    return true;
}

bool ForceDelete(const std::wstring& path) {
    if (path.empty())
        return false;
    DWORD before = GetFileAttributesW(path.c_str());
    if (before == INVALID_FILE_ATTRIBUTES && base::IsGone(path))
        return true;
    if (base::IsLinkAt(path, before))
        return base::RemoveLink(path);
    if (base::DeleteFileMadeNormal(path) || base::IsGone(path))
        return true;
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (base::IsFolder(attributes))
        return RemoveDirectoryW(path.c_str()) != 0;
    return false;
}

namespace {

// A file link is not moved aside nor scheduled: the pending deletion would take its target.
// ForceDelete removes it where the link itself can be removed.
void DeleteOrMoveAside(const std::wstring& file) {
    if (base::IsLinkEntry(file)) {
        if (!ForceDelete(file))
            Log(L"link left in place: %s", file.c_str());
        return;
    }
    if (ForceDelete(file))
        return;
    std::wstring moved;
    std::wstring scheduled = MoveToTemp(file, moved) ? moved : file;
    base::ScheduleDeleteAtReboot(scheduled);
    Log(L"delete file:%s by pending:%s", file.c_str(), scheduled.c_str());
}

}  // namespace

bool PurgeByExtension(const std::wstring& folder, const std::wstring& extension) {
    if (folder.empty() || extension.empty() || folder.size() >= kMaxWalkPath)
        return false;
    base::TreeWalk walk;
    walk.pattern = L"*.*";
    walk.maxPath = kMaxWalkPath;
    walk.visit = [&](const base::TreeEntry& entry) {
        // Links are left to the sweep, which removes the link; a walk must not enter one.
        if (entry.link || entry.folder)
            return base::WalkStep::kNext;
        const wchar_t* dot = wcsrchr(entry.data.cFileName, L'.');
        if (dot && base::EqualsNoCase(dot, extension))
            DeleteOrMoveAside(entry.path);
        return base::WalkStep::kNext;
    };
    base::WalkTree(folder, walk);
    return true;
}

bool MoveToTemp(const std::wstring& path, std::wstring& newPath) {
    newPath.clear();
    if (path.empty() || !path::Exists(path))
        return false;
    std::wstring windows = path::WindowsDir();
    std::wstring tempFolder;
    if (!windows.empty() && towupper(path[0]) == towupper(windows[0])) {
        tempFolder = path::TempDir();
    } else {
        tempFolder = base::Format(16, L"%c:\\.temp", path[0]);
        if (!path::DirExists(tempFolder) && CreateDirectoryW(tempFolder.c_str(), nullptr))
            SetFileAttributesW(tempFolder.c_str(), FILE_ATTRIBUTE_HIDDEN);
    }
    std::wstring target;
    if (tempFolder.size() <= MAX_PATH)
        target = path::FreeTempName(tempFolder);
    if (target.empty() || !MoveFileW(path.c_str(), target.c_str())) {
        Log(L"move %s to %s, failed, error=%d", path.c_str(), target.c_str(),
            static_cast<int>(GetLastError()));
        return false;
    }
    if (path::Exists(path)) {
        base::DeleteOrSchedule(target);
        return false;
    }
    newPath = target;
    return true;
}

std::string BatchLine(RunOnceBatch::Command command, const std::wstring& path) {
    // cmd.exe reads a batch in the OEM code page. A character it cannot map would turn into "?"
    // (a wildcard) or a look-alike: the line would name some other file. The 8.3 name, when the
    // volume keeps one, is plain ASCII and names the same file.
    std::string oem = ToOemExactly(path);
    if (oem.empty()) {
        wchar_t shortName[MAX_PATH] = {};
        DWORD length = GetShortPathNameW(path.c_str(), shortName, MAX_PATH);
        if (length > 0 && length < MAX_PATH)
            oem = ToOemExactly(std::wstring(shortName, length));
    }
    if (oem.empty())
        return {};
    // "%" starts a variable even inside quotes; doubled it stands for itself.
    std::string escaped;
    for (char c : oem) {
        escaped += c;
        if (c == '%')
            escaped += '%';
    }
    const char* verb = command == RunOnceBatch::Command::kDeleteFile   ? "del /q"
                       : command == RunOnceBatch::Command::kRemoveTree ? "rd /s /q"
                                                                       : "rd /q";
    std::string line = std::string(verb) + " \"" + escaped + "\" \r\n";
    // Lines are kept within the program's 520-byte line buffer; a cut line would name another
    // path, so an over-long one is not written at all.
    return line.size() <= 519 ? line : std::string();
}

bool RunOnceBatch::Create() {
    if (file_)
        return true;
    std::wstring temp = path::TempDir();
    wchar_t name[MAX_PATH] = {};
    if (temp.empty() || !GetTempFileNameW(temp.c_str(), L"vrn", 0, name))
        return false;
    // GetTempFileNameW creates the .tmp file to reserve its name; only the name is wanted.
    DeleteFileW(name);
    std::wstring batch = name;
    size_t dot = batch.rfind(L'.');
    if (dot != std::wstring::npos && dot > batch.rfind(L'\\'))
        batch.erase(dot);
    batch += L".bat";
    DeleteFileW(batch.c_str());
    file_.Reset(CreateFileW(batch.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file_)
        return false;
    // OPEN_ALWAYS and the end, not CREATE_ALWAYS: should a batch of that name still be there, it is
    // added to, never cut; its lines may be what another run left for the next logon.
    SetFilePointer(file_.Get(), 0, nullptr, FILE_END);
    path_ = batch;
    return true;
}

bool RunOnceBatch::WriteText(const std::string& text) {
    DWORD written = 0;
    return WriteFile(file_.Get(), text.data(), static_cast<DWORD>(text.size()), &written,
                     nullptr) &&
           written == text.size();
}

bool RunOnceBatch::AddLine(Command command, const std::wstring& path) {
    std::string line = BatchLine(command, path);
    if (line.empty())
        return false;
    return Create() && WriteText(line);
}

namespace {

// Schedules everything below a folder that was moved aside, deepest first, so that the folder's
// own pending deletion finds it empty. A file scheduled earlier under its old name (a locked one
// whose folder could still be moved) would otherwise stay behind for good.
void ScheduleContentsAtReboot(const std::wstring& folder) {
    base::TreeWalk walk;
    walk.links = base::LinkCheck::kExamine;
    walk.visit = [](const base::TreeEntry& entry) {
        if (entry.link)
            return base::WalkStep::kNext;
        if (!entry.folder)
            base::ScheduleDeleteAtReboot(entry.path);
        return base::WalkStep::kNext;
    };
    walk.leave = [&](const std::wstring& dir) {
        if (dir.size() != folder.size())  // the folder itself is the caller's to schedule
            base::ScheduleDeleteAtReboot(dir);
    };
    base::WalkTree(folder, walk);
}

// Writes a file line to the batch; a path the batch cannot name is left to the pending
// deletion that was already tried, and logged.
void AddToBatch(RunOnceBatch& batch, RunOnceBatch::Command command, const std::wstring& path) {
    if (batch.AddLine(command, path)) {
        Log(L"write to runonce bat: %s", path.c_str());
        return;
    }
    base::ScheduleDeleteAtReboot(path);
    Log(L"cannot write %s to runonce bat, left to pending deletion", path.c_str());
}

}  // namespace

bool RegisterRunOnceBatch(RunOnceBatch& batch) {
    if (!batch.IsCreated())
        return false;
    std::wstring self = batch.Path();
    if (batch.AddLine(RunOnceBatch::Command::kDeleteFile, self))
        Log(L"write to runonce bat: %s", self.c_str());
    // The batch's plain path, stored without its terminator. Quoted only when it holds a blank:
    // unquoted, the system would try its first word as a program of its own.
    std::wstring command = self.find(L' ') == std::wstring::npos ? self : L"\"" + self + L"\"";
    base::RegKey runOnce;
    if (!runOnce.Create(HKEY_LOCAL_MACHINE, kRunOnceKey, KEY_SET_VALUE, base::RegView::k32) ||
        !runOnce.SetString(path::FileName(self).c_str(), command, false))
        return false;
    Log(L"write runonce bat to registry");
    return true;
}

namespace {

// What would not go now: moved aside to a fresh name and scheduled for deletion at the next
// start (a folder with everything in it), or named in the batch when that cannot be scheduled;
// when it cannot even be moved, scheduled under its own name.
void LeaveForLater(const std::wstring& path, bool folder, RunOnceBatch& batch) {
    std::wstring moved;
    if (!MoveToTemp(path, moved)) {
        // The two lines differ by a blank, as they always have.
        Log(folder ? L"cut %s to temp failed,delete by pending"
                   : L"cut %s to temp failed, delete by pending",
            path.c_str());
        base::DeleteOrSchedule(path);
        return;
    }
    Log(L"cut %s to %s success", path.c_str(), moved.c_str());
    if (folder)
        ScheduleContentsAtReboot(moved);
    if (base::ScheduleDeleteAtReboot(moved))
        Log(L"write %s to pending success", moved.c_str());
    else
        AddToBatch(batch,
                   folder ? RunOnceBatch::Command::kRemoveTree : RunOnceBatch::Command::kDeleteFile,
                   moved);
}

}  // namespace

bool WriteRunOnceBatch(Leftovers& leftovers, const std::wstring& installDir) {
    std::wstring root = path::NormalizePath(installDir);
    RunOnceBatch batch;
    std::vector<std::wstring> folders;
    for (const std::wstring& path : leftovers) {
        // Only the product's own files are ever named in the batch or scheduled: a leftover
        // outside the install folder means a list was wrong, and the batch runs elevated.
        if (root.empty() || !path::IsBelow(path::NormalizePath(path), root)) {
            Log(L"leftover outside the install folder, not removed: %s", path.c_str());
            continue;
        }
        DWORD attributes = GetFileAttributesW(path.c_str());
        // A link that could not be removed as a link stays: moving it, scheduling it or naming it
        // to "rd /s" could all end in its target.
        if (base::IsLinkAt(path, attributes) ||
            (base::IsFolder(attributes) && base::ContainsLink(path))) {
            Log(L"link left in place: %s", path.c_str());
            continue;
        }
        // Folders after every file: a file moved out first leaves its folder emptier.
        if (base::IsFolder(attributes))
            folders.push_back(path);
        else
            LeaveForLater(path, false, batch);
    }
    leftovers.clear();
    for (const std::wstring& folder : folders) {
        if (!ForceDelete(folder))
            LeaveForLater(folder, true, batch);
    }

    if (!root.empty()) {
        // Scheduled whether or not it is there: the system skips a missing or non-empty folder.
        std::wstring driveTemp = base::Format(16, L"%c:\\.temp", root[0]);
        if (base::ScheduleDeleteAtReboot(driveTemp))
            Log(L"write %s to pending success", driveTemp.c_str());
        else
            AddToBatch(batch, RunOnceBatch::Command::kRemoveEmptyFolder, driveTemp);
    }

    if (batch.IsCreated())
        RegisterRunOnceBatch(batch);
    if (!root.empty())
        RemoveDirectoryW(root.c_str());
    batch.Close();
    return true;
}

}  // namespace engine
