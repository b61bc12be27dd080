#include "ui/screens/input_form.h"

#include "base/strings.h"

namespace ui {

void FormViewRelay::ShowError(const std::wstring& text) {
    SetErrorLine(true, text);
}

void FormViewRelay::HideError() {
    SetErrorLine(false, std::wstring());
}

void FormViewRelay::NotifyHost(WPARAM wParam) {
    PostMessageW(host_, hostMessage_, wParam, 0);
}

FormViewRelay::ErrorLine FormViewRelay::TakeErrorLine() {
    _BaseModule::CAutoLocker guard(lock_);
    return errorLine_;
}

void FormViewRelay::SetErrorLine(bool visible, const std::wstring& text) {
    {
        _BaseModule::CAutoLocker guard(lock_);
        errorLine_.visible = visible;
        errorLine_.text = text;
    }
    PostMessageW(form_, message_, 0, 0);
}

std::string AnsiText(std::wstring_view text) {
    // Without best fit: a character the code page lacks becomes "?" instead of a look-alike (a
    // full-width digit would otherwise pass for an ASCII one on some code pages only).
    return base::ToCodePage(CP_ACP, text, WC_NO_BEST_FIT_CHARS);
}

bool IsMobileNumber(std::wstring_view phone) {
    // The expression of input_form.h, written out: std::regex would add about 900 KB to a program
    // whose whole package must stay under 2 MB. The prefixes are those the carriers give out (13x,
    // 145-149, 15x but 154, 162 and 165-167, 170-178, 18x, 19x but 194), then eight digits. The
    // text is checked in the bytes it is sent in.
    std::string text = AnsiText(phone);
    if (text.size() != 11 || text[0] != '1')
        return false;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    char second = text[2];
    switch (text[1]) {
        case '3':
        case '8':
            return true;
        case '4':
            return second >= '5';
        case '5':
        case '9':
            return second != '4';
        case '6':
            return second == '2' || (second >= '5' && second <= '7');
        case '7':
            return second <= '8';
        default:
            return false;
    }
}

}  // namespace ui
