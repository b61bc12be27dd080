// The one check of paths that come from outside the program (archive items, registry lists, the
// install folder of the registry): plain components only, so that the path names what its text
// says and nothing else.
#pragma once

#include <string_view>

namespace base {

// A component Windows takes as it is written: not empty, not made only of dots and blanks
// ("..", ". ." and "..." all climb, since Windows drops trailing dots and blanks), not ending
// in a dot or blank (it would be judged as one name and acted on as another), no wildcard,
// stream or drive character (":*?\"<>|"), and no device name ("CON", "nul.txt", "COM1").
bool IsPlainPathComponent(std::wstring_view part);

// A relative path that stays below the folder it is joined to: shorter than MAX_PATH, no
// leading separator, and plain components only (so no doubled or trailing separator either).
bool IsSafeRelativePath(std::wstring_view path);

// A drive letter, a colon and a separator, then plain components (a trailing separator
// allowed): no device or UNC prefix, no relative part. A real installer writes nothing else.
bool IsPlainLocalAbsolute(std::wstring_view path);

}  // namespace base
