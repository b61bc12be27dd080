#include "ui/screens/question_wnd.h"

#include "base/log.h"
#include "base/path.h"
#include "product/product_info.h"
#include "report/statistic.h"
#include "report/uninstall_reasons.h"
#include "ui/layer/skin.h"
#include "ui/screens/screen_controls.h"
#include "ui/screens/silent.h"
#include "ui/screens/window_messages.h"

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kTextGrey = 0x333333;
constexpr COLORREF kCancelColor = 0xFFD73E;

struct Reason {
    int x, y;
    const wchar_t* text;
};
// In id order, from kFirstReasonId.
constexpr Reason kReasons[] = {
    {25, 115, L"推送过多"},   {214, 115, L"广告过多"},   {389, 115, L"有更好的选择"},
    {25, 155, L"内容欠丰富"}, {214, 155, L"不健康内容"}, {389, 155, L"就是不喜欢"},
};

constexpr RECT kEditRect = {26, 203, 500, 296};
constexpr wchar_t kSuggestionHint[] = L"如有其他建议，请在这里告诉我们";

}  // namespace

CQuestionWnd::CQuestionWnd(IUninstallTask& task) : task_(task) {}

CQuestionWnd::~CQuestionWnd() {
    // A reply arriving after this must find nothing of the window.
    upload_.Reset();
}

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

void CQuestionWnd::HideWnd() {
    if (IsWindow())
        ShowWindow(Hwnd(), SW_HIDE);
}

void CQuestionWnd::DestroyWnd() {
    if (IsWindow())
        DestroyWindow(Hwnd());
}

void CQuestionWnd::OnLayerCreate() {
    RECT previous = {};
    if (prevWindow_)
        ::GetWindowRect(prevWindow_, &previous);
    SetWindowPos(Hwnd(), nullptr, previous.left, previous.top, kWidth, kHeight,
                 SWP_NOREDRAW | SWP_NOZORDER);
    BuildControls();
}

void CQuestionWnd::DrawBackground(HDC hdc, const RECT& client) {
    ui::FillAlphaRect(hdc, client, kWhite, ui::kDrawAlpha);
}

void CQuestionWnd::BuildControls() {
    using namespace ui;
    RECT client;
    GetClientRect(Hwnd(), &client);
    ControlSite site = {GetRootView(), this};

    AddImage(site, NextAutoId(), {0, 0, client.right, client.bottom}, 254);
    AddButton(site, kCloseButtonId, {client.right - 28, 10, 18, 18}, nullptr, 301, 0, 0);
    AddButton(site, kMinimizeButtonId, {client.right - 60, 16, 20, 6}, nullptr, 302, 0, 0);
    AddLabel(site, NextAutoId(), {24, 78, 450, 20},
             L"衷心希望你告诉我们离开的原因，让我们更好的改进产品", 1010, kTextGrey, 0);
    int id = kFirstReasonId;
    for (const Reason& reason : kReasons)
        AddCheckbox(site, id++, {reason.x, reason.y, 115, 20}, reason.text, 245, 1006, 0);
    RECT frameCenter = {3, 10, 7, 20};
    AddImage(site, NextAutoId(), {25, 202, 476, 95}, 246)->SetDrawNineGrid(&frameCenter);
    CreateSuggestionEdit();
    // The caption of the cancel button is part of its image.
    AddButton(site, kCancelButtonId, {312, 337, 96, 32}, nullptr, 255, 1006, kCancelColor);
    AddButton(site, kUninstallButtonId, {419, 337, 96, 32}, L"卸载", 323, 1006, kWhite);
}

void CQuestionWnd::CreateSuggestionEdit() {
    HWND edit = edit_.Create(Hwnd(), kEditRect, kSuggestionEditId, ES_AUTOHSCROLL);
    if (!edit) {
        Log(L"questionnaire: the suggestion box could not be created, error %lu", GetLastError());
        return;
    }
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(ui::GetUiFont()), FALSE);
    edit_.SetHint(kSuggestionHint, 0);
    SendMessageW(edit, EM_LIMITTEXT, report::kSuggestionChars, 0);
}

std::vector<int> CQuestionWnd::CheckedReasons() {
    std::vector<int> ids;
    for (int id = kFirstReasonId; id <= kLastReasonId; ++id) {
        auto* box = dynamic_cast<CLayerCheckboxCtrl*>(GetRootView()->GetChild(id));
        if (box && box->GetCheck())
            ids.push_back(id);
    }
    return ids;
}

void CQuestionWnd::Uninstall() {
    task_.SetRemoveUserData(true);

    wchar_t text[report::kSuggestionChars + 1] = {};
    if (edit_.Hwnd())
        GetWindowTextW(edit_.Hwnd(), text, ARRAYSIZE(text));
    wchar_t installDir[MAX_PATH] = {};
    task_.GetInstallDir(installDir, MAX_PATH);
    std::wstring mainExecutable =
        installDir[0] ? path::Join(installDir, product::kMainExecutable) : std::wstring();
    if (!report::PostUninstallReasons(upload_, this, CheckedReasons(), text, mainExecutable))
        Log(L"questionnaire: the reasons were not sent");
    Finish(true);
}

void CQuestionWnd::Finish(bool uninstall) {
    HideWnd();
    PostMessageW(mainWindow_, WM_UNINSTALL_FLOW, kFlowQuestionnaire, uninstall ? 1 : 0);
}

void CQuestionWnd::Notify(IHttpTask* task, const HttpTaskEvent* event) {
    report::FinishUninstallReasons(upload_, task, event);
}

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
