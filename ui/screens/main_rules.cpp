#include "ui/screens/main_rules.h"

#include "base/strings.h"

namespace ui {
namespace {

// The spelling of the events is the statistics service's, typos included ("pay_selset_solve").
constexpr RetentionOption kOptions[] = {
    {1, 1008, 308, L"ads_overmuch_click", TipWindow::kAdvertising, L"ads_select_solve", true},
    {2, 1009, 309, L"paper_bean_lose", TipWindow::kLostBeans, L"paper_bean_solve", false},
    {3, 1010, 310, L"need_pay_click", TipWindow::kFreeBeans, L"pay_selset_solve", false},
    {4, 1011, 311, L"get_vip_click", TipWindow::kCallBack, L"get_vip_success", false},
};

constexpr int kCardWidth = 216;
constexpr int kCardHeight = 106;

}  // namespace

const RetentionOption* FindRetentionOption(int value) {
    for (const RetentionOption& option : kOptions) {
        if (option.value == value)
            return &option;
    }
    return nullptr;
}

const RetentionOption* FindRetentionOptionByCheckbox(int checkboxId) {
    for (const RetentionOption& option : kOptions) {
        if (option.checkboxId == checkboxId)
            return &option;
    }
    return nullptr;
}

std::vector<int> OfferedOptions(const std::vector<int>& /*serviceOptions*/) {
    // The service's list is asked for (and waited for) but not followed: the two options with a
    // remedy that works for every user are the ones shown.
    return {1, 4};
}

int MainWindowHeight(size_t optionCount) {
    return optionCount <= 2 ? 384 : 468;
}

int MainBackgroundImage(int height) {
    return height < 401 ? 306 : 305;
}

ControlRect OptionCardRect(size_t index, size_t optionCount) {
    int column = static_cast<int>(index % 2);
    int row = static_cast<int>(index / 2);
    int top = optionCount < 3 ? 179 : 182;
    return {51 + column * 229, row * 110 + top, kCardWidth, kCardHeight};
}

FlowAction UninstallFlowAction(WPARAM wParam, LPARAM lParam) {
    return lParam != 0 && wParam == 3 ? FlowAction::kShowProgress : FlowAction::kClose;
}

bool FetchesQuestionnaire(std::wstring_view pid) {
    return base::ContainsNoCase(pid, L"dodiviv");
}

}  // namespace ui
