// Reads back the shell links below the given folders, as the shell would resolve them:
//   linkinfo.exe <folder>...
// prints one UTF-8 line per *.lnk, found recursively:
//   <path relative to its folder><TAB><target><TAB><arguments><TAB><working folder><TAB>
//   <icon file (long form)><TAB><icon index><TAB><show command>
// A link that cannot be loaded prints "<relative path><TAB>!load 0x<hr>".
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

#include "base/com_ptr.h"
#include "base/strings.h"

namespace {

void Print(const std::wstring& line) {
    std::string text = base::ToUtf8(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void Describe(const std::wstring& file, const std::wstring& relative) {
    base::ComPtr<IShellLinkW> link;
    base::ComPtr<IPersistFile> persist;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                  __uuidof(IShellLinkW), link.PutVoid());
    if (SUCCEEDED(hr))
        hr = link->QueryInterface(__uuidof(IPersistFile), persist.PutVoid());
    if (SUCCEEDED(hr))
        hr = persist->Load(file.c_str(), STGM_READ);
    if (FAILED(hr)) {
        Print(relative + base::Format(32, L"\t!load 0x%08X", static_cast<unsigned>(hr)));
        return;
    }
    wchar_t target[MAX_PATH] = {}, arguments[1024] = {}, folder[MAX_PATH] = {}, icon[MAX_PATH] = {};
    int iconIndex = -1, show = 0;
    link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
    link->GetArguments(arguments, 1024);
    link->GetWorkingDirectory(folder, MAX_PATH);
    link->GetIconLocation(icon, MAX_PATH, &iconIndex);
    link->GetShowCmd(&show);
    // Links may hold the icon file's short (8.3) name; the long one says which file it is.
    wchar_t longIcon[MAX_PATH] = {};
    DWORD length = icon[0] ? GetLongPathNameW(icon, longIcon, MAX_PATH) : 0;
    if (length && length < MAX_PATH)
        wcscpy(icon, longIcon);
    Print(relative + L"\t" + target + L"\t" + arguments + L"\t" + folder + L"\t" + icon +
          base::Format(32, L"\t%d\t%d", iconIndex, show));
}

void Walk(const std::wstring& folder, const std::wstring& relative) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        std::wstring path = folder + L"\\" + name;
        std::wstring inner = relative.empty() ? name : relative + L"\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            Walk(path, inner);
        else if (base::EndsWithNoCase(name, L".lnk"))
            Describe(path, inner);
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    CoInitialize(nullptr);
    for (int i = 1; i < argc; ++i)
        Walk(argv[i], L"");
    CoUninitialize();
    return 0;
}
