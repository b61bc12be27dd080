/*
 * Text helpers over UTF-16. Case mapping goes through LCMapStringW with the invariant locale, and
 * case-insensitive equality through CompareStringOrdinal. Conversions to and from byte text size
 * the result with a first call and fill it with a second. Format prints into a fixed, bounded
 * buffer and always terminates it.
 */
#include "base/strings.h"

#include <windows.h>

#include <cstdarg>
#include <cwchar>
#include <vector>

namespace base {
namespace {

bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f';
}

std::wstring MapCase(std::wstring_view text, DWORD flags) {
    // The mapping is done in place on a copy with the same length in and out, which holds for
    // LCMAP_UPPERCASE and LCMAP_LOWERCASE.
    std::wstring result(text);
    if (!result.empty()) {
        LCMapStringW(LOCALE_INVARIANT, flags, result.data(), static_cast<int>(result.size()),
                     result.data(), static_cast<int>(result.size()));
    }
    return result;
}

}  // namespace

std::wstring Trim(std::wstring_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return std::wstring(text.substr(begin, end - begin));
}

std::wstring ToUpper(std::wstring_view text) {
    return MapCase(text, LCMAP_UPPERCASE);
}
std::wstring ToLower(std::wstring_view text) {
    return MapCase(text, LCMAP_LOWERCASE);
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
    // The last argument TRUE makes the ordinal comparison ignore case; the text lengths are
    // passed, so neither view has to be terminated.
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::wstring_view text, std::wstring_view suffix) {
    return text.size() >= suffix.size() &&
           EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

bool ContainsNoCase(std::wstring_view text, std::wstring_view part) {
    // An empty part is found in every text, including an empty one.
    if (part.empty())
        return true;
    // Both sides are upper-cased with the same mapping and then searched for with an exact find.
    std::wstring upperText = ToUpper(text), upperPart = ToUpper(part);
    return upperText.find(upperPart) != std::wstring::npos;
}

std::wstring FromCodePage(UINT codePage, std::string_view text) {
    if (text.empty())
        return {};
    // The first call only measures. A count of 0 (the conversion failed) yields an empty string,
    // not an error.
    int count =
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(count > 0 ? count : 0, L'\0');
    if (count > 0) {
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), result.data(),
                            count);
    }
    return result;
}

std::string ToCodePage(UINT codePage, std::wstring_view text, DWORD flags) {
    if (text.empty())
        return {};
    int count = WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0, nullptr, nullptr);
    std::string result(count > 0 ? count : 0, '\0');
    if (count > 0) {
        WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()),
                            result.data(), count, nullptr, nullptr);
    }
    return result;
}

std::string ToUtf8(std::wstring_view text) {
    if (text.empty())
        return {};
    int count = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
    std::string result(count > 0 ? count : 0, '\0');
    if (count > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                            count, nullptr, nullptr);
    }
    return result;
}

std::wstring FromUtf8(std::string_view text) {
    return FromCodePage(CP_UTF8, text);
}
std::wstring FromAnsi(std::string_view text) {
    return FromCodePage(CP_ACP, text);
}

std::wstring Format(size_t maxChars, const wchar_t* format, ...) {
    // A maxChars of 0 is treated as 1, which leaves room only for the terminator and gives an
    // empty result.
    std::vector<wchar_t> buffer(maxChars ? maxChars : 1, L'\0');
    va_list args;
    va_start(args, format);
    // At most size - 1 characters are written, and a cut output may end without a terminator, so
    // the last element is forced to 0 below. With maxChars 8, "%d" of 123456789 gives "1234567".
    _vsnwprintf(buffer.data(), buffer.size() - 1, format, args);
    va_end(args);
    buffer.back() = L'\0';
    return std::wstring(buffer.data());
}

}  // namespace base
