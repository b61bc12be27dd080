/*
 * Helpers for the engine's system tests: scheduled-task access through the Task Scheduler COM
 * interfaces, reading the fake product's call log, finding and copying fixture binaries, and
 * registry existence checks. TaskRootFolder is the entry point for both task helpers, and COM must
 * already be initialised on the calling thread. CallLog::Count builds on Records, which rereads
 * the whole log file on every call, so each count reflects the file at that moment.
 */
#include "tests/engine_system/test_support.h"

#include <shlobj.h>
#include <winioctl.h>

#include <cstring>

#include <fstream>
#include <sstream>

#include "base/com.h"
#include "base/log.h"
#include "base/path.h"
#include "base/reg_key.h"
#include "base/strings.h"
#include "tests/fixture/call_log.h"

namespace test {
namespace {

// Reads the whole file as raw bytes and converts it from UTF-8 in one step; a file that cannot be
// opened gives no text and so no records.
std::wstring ReadUtf8(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return base::FromUtf8(buffer.str());
}

}  // namespace

base::ComPtr<ITaskFolder> TaskRootFolder() {
    base::ComPtr<ITaskService> service;
    base::ComPtr<ITaskFolder> root;
    if (FAILED(CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ITaskService, service.PutVoid())))
        return root;
    base::Variant empty;
    // Empty variants connect to the local machine as the current user.
    if (FAILED(service->Connect(empty.Get(), empty.Get(), empty.Get(), empty.Get())))
        return root;
    // The result of GetFolder is not checked; if it fails, root stays null, which callers treat as
    // an unreachable scheduler.
    service->GetFolder(base::Bstr(L"\\").Get(), root.Put());
    return root;
}

bool RegisterTaskXml(const wchar_t* name, const std::wstring& definition) {
    base::ComPtr<ITaskFolder> root = TaskRootFolder();
    if (!root)
        return false;
    // Wraps the caller's inner elements in an XML declaration and the Task root element; the
    // declared UTF-16 encoding matches the wide string handed over as a BSTR.
    std::wstring xml =
        L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>"
        L"<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">" +
        definition + L"</Task>";
    base::Variant none;
    base::ComPtr<IRegisteredTask> task;
    // TASK_CREATE_OR_UPDATE replaces any task of the same name, and the interactive-token logon
    // runs it as the logged-on user without a stored password.
    return SUCCEEDED(root->RegisterTask(base::Bstr(name).Get(), base::Bstr(xml).Get(),
                                        TASK_CREATE_OR_UPDATE, none.Get(), none.Get(),
                                        TASK_LOGON_INTERACTIVE_TOKEN, none.Get(), task.Put()));
}

CallLog::CallLog() {
    // The log is deleted on construction, so Records and Count only see calls made after this
    // CallLog was created.
    DeleteFileW(fixture::kLogFile);
}

std::vector<std::vector<std::wstring>> CallLog::Records() const {
    std::vector<std::vector<std::wstring>> records;
    std::wstring text = ReadUtf8(fixture::kLogFile);
    std::wstringstream lines(text);
    std::wstring line;
    while (std::getline(lines, line)) {
        // Drops the carriage return that getline leaves behind on CRLF line ends.
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        std::vector<std::wstring> fields;
        size_t start = 0;
        // Splits at each tab, and the piece after the last tab is added after the loop. So "a\tb"
        // gives two fields, a line without tabs gives one, and an empty line gives one empty
        // field.
        for (size_t tab = line.find(L'\t'); tab != std::wstring::npos;
             start = tab + 1, tab = line.find(L'\t', start))
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        records.push_back(fields);
    }
    return records;
}

// A record counts when its first field equals kind exactly and every part matches some field, the
// kind field included. A match is either equal ignoring case or a case-sensitive substring. With
// no parts, every record of that kind counts.
int CallLog::Count(const std::wstring& kind, const std::vector<std::wstring>& parts) const {
    int count = 0;
    for (const auto& fields : Records()) {
        if (fields.empty() || fields[0] != kind)
            continue;
        bool all = true;
        for (const auto& part : parts) {
            bool found = false;
            for (const auto& field : fields)
                found = found || base::EqualsNoCase(field, part) ||
                        field.find(part) != std::wstring::npos;
            all = all && found;
        }
        count += all ? 1 : 0;
    }
    return count;
}

std::wstring FixtureBinary(const wchar_t* name) {
    // Resolved against the running module's folder, not the current directory.
    return path::Join(path::ModuleDir(), name);
}

void CopyFixture(const wchar_t* name, const std::wstring& target) {
    SHCreateDirectoryExW(nullptr, path::DirName(target).c_str(), nullptr);
    // FALSE lets the copy overwrite an existing target; neither call's result is checked.
    CopyFileW(FixtureBinary(name).c_str(), target.c_str(), FALSE);
}

bool ValueExists(HKEY root, const wchar_t* subKey, const wchar_t* name, REGSAM view) {
    HKEY key = nullptr;
    // The view flag is or-ed into the access mask and selects the 32-bit or the 64-bit registry
    // view.
    if (RegOpenKeyExW(root, subKey, 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return false;
    // With null type and data pointers, the query only asks whether the value exists.
    bool exists = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return exists;
}

bool KeyExists(HKEY root, const wchar_t* subKey, REGSAM view) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey, 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

}  // namespace test
