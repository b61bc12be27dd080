#include "ui/screens/input_form.h"

#include <regex>

#include "base/strings.h"

namespace ui {

std::string AnsiText(std::wstring_view text) {
    // Without best fit: a character the code page lacks becomes "?" instead of a look-alike (a
    // full-width digit would otherwise pass for an ASCII one on some code pages only).
    return base::ToCodePage(CP_ACP, text, WC_NO_BEST_FIT_CHARS);
}

bool IsMobileNumber(std::wstring_view phone) {
    // The prefixes the carriers give out (13x, 145-149, 15x but 154, 162 and 165-167, 170-178,
    // 18x, 19x but 194), then eight digits. The text is checked in the bytes it is sent in.
    static const std::regex pattern(
        R"(^1(3\d|4[5-9]|5[0-35-9]|6[2567]|7[0-8]|8\d|9[0-35-9])\d{8}$)", std::regex::ECMAScript);
    return std::regex_match(AnsiText(phone), pattern);
}

}  // namespace ui
