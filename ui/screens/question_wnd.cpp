/*
 * Asks why the user leaves, before the uninstall. BuildControls lays out six reason checkboxes
 * from kReasons, a real edit box for a suggestion, and the cancel, uninstall, close and minimize
 * buttons. "卸载" reads the ticks and the edit text, starts the upload through
 * SendQuestionnaireAnswers with this window as its callback, and posts kFlowQuestionnaire with 1.
 * Cancel, close and WM_CLOSE post it with 0. The upload's end arrives in Notify and goes to
 * report::FinishUninstallReasons along with upload_, which the destructor resets.
 */
#include "ui/screens/question_wnd.h"

#include "base/log.h"
#include "report/statistic.h"
#include "report/uninstall_reasons.h"
#include "ui/layer/skin.h"
#include "ui/screens/questionnaire_rules.h"
#include "ui/screens/screen_controls.h"
#include "ui/screens/silent.h"
#include "ui/screens/window_messages.h"

namespace {

constexpr COLORREF kQuestionGrey = 0x333333;
// In COLORREF byte order this is red 0x3E, green 0xD7 and blue 0xFF.
constexpr COLORREF kCancelColor = 0xFFD73E;

// The position of one checkbox and its caption. Its index in kReasons fixes its id: the fourth
// entry gets kFirstReasonId + 3, which is 1003.
struct Reason {
    int x, y;
    const wchar_t* text;
};
// In id order, from kFirstReasonId.
constexpr Reason kReasons[] = {
    {25, 115, L"推送过多"},   {214, 115, L"广告过多"},   {389, 115, L"有更好的选择"},
    {25, 155, L"内容欠丰富"}, {214, 155, L"不健康内容"}, {389, 155, L"就是不喜欢"},
};

// This is left, top, right, bottom, so 474 by 93. It sits one pixel inside the frame image drawn
// at 25, 202 with size 476 by 95.
constexpr RECT kEditRect = {26, 203, 500, 296};
constexpr wchar_t kSuggestionHint[] = L"如有其他建议，请在这里告诉我们";

}  // namespace

CQuestionWnd::CQuestionWnd(IUninstallTask& task) : task_(task) {}

CQuestionWnd::~CQuestionWnd() {
    // A reply arriving after this must find nothing of the window.
    upload_.Reset();
}

// The silent path asks for the uninstall without any upload and without calling SetRemoveUserData.
void CQuestionWnd::ShowWnd() {
    if (IsSilentRun()) {
        PostMessageW(mainWindow_, WM_UNINSTALL_FLOW, kFlowQuestionnaire, 1);
        return;
    }
    if (!IsWindow())
        Create();
    if (IsWindow())
        ShowWindow(Hwnd(), SW_SHOWNORMAL);
}

void CQuestionWnd::OnLayerCreate() {
    ui::PlaceOnCorner(Hwnd(), prevWindow_, kWidth, kHeight);
    BuildControls();
}

void CQuestionWnd::DrawBackground(HDC hdc, const RECT& client) {
    ui::FillAlphaRect(hdc, client, ui::kWhite, ui::kDrawAlpha);
}

void CQuestionWnd::BuildControls() {
    using namespace ui;
    RECT client;
    GetClientRect(Hwnd(), &client);
    CLayerControlGroup* root = GetRootView();

    AddImage(root, this, NextAutoId(), 0, 0, client.right, client.bottom, 254);
    AddButton(root, this, kCloseButtonId, client.right - 28, 10, 18, 18, 301);
    AddButton(root, this, kMinimizeButtonId, client.right - 60, 16, 20, 6, 302);
    AddLabel(root, this, NextAutoId(), 24, 78, 450, 20,
             L"衷心希望你告诉我们离开的原因，让我们更好的改进产品", 0, kQuestionGrey, 1010);
    // One id per entry from 1000 upward, so the six boxes get 1000 to 1005, the ids ReasonBoxes
    // looks up.
    int id = kFirstReasonId;
    for (const Reason& reason : kReasons)
        AddCheckbox(root, this, id++, reason.x, reason.y, 115, 20, 245, reason.text, 1006, 0);
    RECT frameCenter = {3, 10, 7, 20};
    // The frame is a layer image. The edit created next is a real child window and covers the
    // frame's inside.
    AddImage(root, this, NextAutoId(), 25, 202, 476, 95, 246)->SetDrawNineGrid(&frameCenter);
    CreateSuggestionEdit();
    // The caption of the cancel button is part of its image.
    AddTextButton(root, this, kCancelButtonId, 312, 337, 96, 32, 255, L"", kTextFormatCentered,
                  1006, kCancelColor);
    AddTextButton(root, this, kUninstallButtonId, 419, 337, 96, 32, 323, L"卸载",
                  kTextFormatCentered, 1006, kWhite);
}

void CQuestionWnd::CreateSuggestionEdit() {
    // On failure the screen goes on without a suggestion box. Uninstall checks edit_.Hwnd() before
    // reading it.
    HWND edit = edit_.Create(Hwnd(), kEditRect, kSuggestionEditId, ES_AUTOHSCROLL);
    if (!edit) {
        Log(L"questionnaire: the suggestion box could not be created, error %lu", GetLastError());
        return;
    }
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(ui::GetUiFont()), FALSE);
    edit_.SetHint(kSuggestionHint, 0);
    // The limit matches the kSuggestionChars + 1 buffer in Uninstall, so the whole text and its
    // terminator fit.
    SendMessageW(edit, EM_LIMITTEXT, report::kSuggestionChars, 0);
}

// A box that is missing, or is not a checkbox, counts as unticked. Index i is read from control id
// 1000 + i.
ui::ReasonChecks CQuestionWnd::ReasonBoxes() {
    ui::ReasonChecks checked = {};
    for (size_t i = 0; i < checked.size(); ++i) {
        auto* box = dynamic_cast<CLayerCheckboxCtrl*>(
            GetRootView()->GetChild(kFirstReasonId + static_cast<int>(i)));
        checked[i] = box && box->GetCheck();
    }
    return checked;
}

// The returned ids start at report::kFirstReasonId, not at this window's control ids.
std::vector<int> CQuestionWnd::CheckedReasons() {
    return ui::CheckedReasonIds(ReasonBoxes());
}

// User data is marked for removal before the upload. The zeroed buffer leaves an empty suggestion
// when there is no edit box.
void CQuestionWnd::Uninstall() {
    task_.SetRemoveUserData(true);

    wchar_t text[report::kSuggestionChars + 1] = {};
    if (edit_.Hwnd())
        GetWindowTextW(edit_.Hwnd(), text, ARRAYSIZE(text));
    wchar_t installDir[MAX_PATH] = {};
    task_.GetInstallDir(installDir, MAX_PATH);
    // A failed send is only logged. The uninstall is requested either way.
    if (!ui::SendQuestionnaireAnswers(upload_, this, ReasonBoxes(), text, installDir))
        Log(L"questionnaire: the reasons were not sent");
    Finish(true);
}

void CQuestionWnd::Finish(bool uninstall) {
    HideWnd();
    // An lParam of 1 asks the main window to uninstall, and 0 asks it to end without uninstalling.
    PostMessageW(mainWindow_, WM_UNINSTALL_FLOW, kFlowQuestionnaire, uninstall ? 1 : 0);
}

// This runs on the HTTP library's thread and only hands the event on, together with upload_.
void CQuestionWnd::Notify(IHttpTask* task, const HttpTaskEvent* event) {
    report::FinishUninstallReasons(upload_, task, event);
}

// A non-null sender is a real child window. Only the edit's lost-focus case is acted on, and every
// other child notification is dropped. Layered controls arrive with a null sender and are switched
// on by id.
void CQuestionWnd::OnCommand(int id, int notification, HWND from) {
    if (from) {
        // The suggestion box hides itself when it loses the focus while empty; this screen
        // draws no hint of its own behind it, so it comes back at once, showing its hint and
        // ready for the next click.
        if (from == edit_.Hwnd() && notification == EN_KILLFOCUS && !::IsWindowVisible(from))
            ShowWindow(from, SW_SHOWNA);
        return;
    }
    switch (id) {
        case kCancelButtonId:
        case kCloseButtonId:
            Finish(false);
            CStatistic::Instance()->Report(L"uninst_cancel_question", nullptr, false);
            break;
        case kUninstallButtonId:
            Uninstall();
            break;
        case kMinimizeButtonId:
            ShowWindow(Hwnd(), SW_MINIMIZE);
            break;
        default:
            break;  // the reasons: the box's own toggle is all
    }
}

BOOL CQuestionWnd::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                        LRESULT& result, DWORD mapId) {
    if (LayerWindowCore::ProcessWindowMessage(hwnd, msg, wParam, lParam, result, mapId))
        return TRUE;
    switch (msg) {
        case WM_COMMAND:
            // Splits WM_COMMAND into the control id, the notification code and the sending window.
            OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
            result = 0;
            return TRUE;
        case WM_CLOSE:
            // Alt+F4 and the like: the same way out as cancel, without its report; the window
            // stays for the main window to destroy.
            Finish(false);
            result = 0;
            return TRUE;
        default:
            return FALSE;
    }
}
