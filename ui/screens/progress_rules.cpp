#include "ui/screens/progress_rules.h"

#include "base/strings.h"

namespace ui {

std::wstring QuestionnaireAddress(std::wstring_view url) {
    if (url.empty() || base::ContainsNoCase(url, L"http"))
        return std::wstring(url);
    return L"http://" + std::wstring(url);
}

}  // namespace ui
