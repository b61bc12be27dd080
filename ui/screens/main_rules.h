// The main retention window's decisions that need no window: its options and what each one
// reports and opens, the placement of the option cards, the answer to the other screens' flow
// message, and whether the questionnaire address is asked for at all.
#pragma once

#include <windows.h>

#include <string_view>
#include <vector>

namespace ui {

// The retention tip window an option's "解决问题" opens.
enum class TipWindow {
    kAdvertising,  // AdvFeedbackWnd: advertising switched off
    kLostBeans,    // LostFeedbackWnd
    kFreeBeans,    // DynFeedbackWnd, with the phone form
    kCallBack,     // QuestionFeedbackWnd, with the contact form
};

struct RetentionOption {
    int value;  // 1 to 4; the window's selected option is value - 1
    int checkboxId;
    int imageId;
    const wchar_t* selectEvent;  // reported when its card is clicked
    TipWindow tip;
    const wchar_t* solveEvent;  // reported when "解决问题" opens the tip window
    bool stopsAdvertising;      // "解决问题" also calls StopAdvertising
};

// The option of a value, or null for any other value.
const RetentionOption* FindRetentionOption(int value);
// The option whose card has `checkboxId`, or null.
const RetentionOption* FindRetentionOptionByCheckbox(int checkboxId);

// The options the window shows: always 1 and 4, whatever the service offered.
std::vector<int> OfferedOptions(const std::vector<int>& serviceOptions);

struct ControlRect {
    int x, y, width, height;
    bool operator==(const ControlRect&) const = default;
};

inline constexpr int kMainWindowWidth = 542;
// 384 for up to two options, else 468.
int MainWindowHeight(size_t optionCount);
// Image 306 when the window is lower than 401 pixels, else 305.
int MainBackgroundImage(int height);
// Card `index` (0-based, in list order) of `optionCount`: two to a row, 216 x 106.
ControlRect OptionCardRect(size_t index, size_t optionCount);

// What WM_UNINSTALL_FLOW (wParam, lParam) asks of the main window: the questionnaire's (3, 1)
// opens the progress window; every other message ends the program.
enum class FlowAction { kClose, kShowProgress };
FlowAction UninstallFlowAction(WPARAM wParam, LPARAM lParam);

// The questionnaire address is fetched only for the channels whose pid contains "dodiviv" (any
// case); elsewhere the progress window offers no questionnaire.
bool FetchesQuestionnaire(std::wstring_view pid);

}  // namespace ui
