#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "base/path_safety.h"

namespace {

// One table for every path that comes from outside: archive items, registry lists and the
// install folder. Each case says how it is judged as a relative path and as an absolute one.
TEST(PathSafety, OnlyPlainComponentsPass) {
    struct Case {
        const wchar_t* path;
        bool safeRelative;
    } const kRelative[] = {
        {L"bizhi.vrnprj", true},
        {L"kestiwp.exe", true},
        {L"sub\\file.txt", true},
        {L"sub/file.txt", true},
        {L"lpi\\KsSvc.dll", true},
        {L"a/b/c.txt", true},
        {L"name with blanks.dat", true},
        {L"a..b.txt", true},  // dots inside a name are fine
        {L".hidden", true},
        {L"..file", true},  // a name that starts with dots is still a name
        {L"COM10", true},   // not a device
        {L"console.txt", true},
        {L"nullable.dll", true},
        {L"", false},
        {L"..", false},
        {L"..\\x", false},
        {L"../x", false},
        {L"..\\outside.txt", false},
        {L"sub\\..\\..\\x", false},
        {L"lpi/../../outside.txt", false},
        {L"sub\\..\\x", false},  // even when it would stay inside
        {L".\\x", false},
        {L"... \\x", false},  // trimmed by Windows to ".."
        {L"sub\\. .\\x", false},
        {L"lpi\\...\\x", false},
        {L"name.\\x", false},  // trimmed to "name": judged as one name, acted on as another
        {L"\\x", false},       // rooted on the current drive
        {L"/x", false},
        {L"\\Windows\\system32", false},
        {L"\\\\server\\share\\x", false},
        {L"\\\\?\\C:\\x", false},
        {L"C:\\x", false},
        {L"C:x", false},              // drive-relative
        {L"file.txt:stream", false},  // alternate data stream
        {L"*.dll", false},
        {L"lpi\\\\double", false},
        {L"trailing\\", false},
        {L"CON", false},  // devices, in every folder on older Windows
        {L"sub\\nul.txt", false},
        {L"Com1", false},
        {L"LPT9.log", false},
        {L"aux .txt", false},
    };
    for (const Case& c : kRelative)
        EXPECT_EQ(base::IsSafeRelativePath(c.path), c.safeRelative) << "path \"" << c.path << "\"";
    EXPECT_FALSE(base::IsSafeRelativePath(std::wstring(MAX_PATH, L'a')));

    struct AbsoluteCase {
        const wchar_t* path;
        bool plain;
    } const kAbsolute[] = {
        {L"C:\\", true},
        {L"C:\\Program Files (x86)\\KestiWallpaper", true},
        {L"d:/Apps/Wp", true},
        {L"C:\\Apps\\Wp\\", true},  // a trailing separator
        {L"C:", false},
        {L"C:Apps", false},
        {L"1:\\Apps", false},
        {L"\\\\server\\share\\Wp", false},
        {L"\\\\?\\C:\\Apps", false},
        {L"C:\\Apps\\..\\Windows", false},
        {L"C:\\Apps\\.\\Wp", false},
        {L"C:\\Program Files.", false},
        {L"C:\\Apps \\Wp", false},
        {L"C:\\Apps\\\\Wp", false},
        {L"C:\\Apps\\Wp:stream", false},
        {L"C:\\Apps\\*", false},
        {L"C:\\Apps\\CON\\Wp", false},
    };
    for (const AbsoluteCase& c : kAbsolute)
        EXPECT_EQ(base::IsPlainLocalAbsolute(c.path), c.plain) << "path \"" << c.path << "\"";
}

}  // namespace
