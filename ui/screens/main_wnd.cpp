#include "ui/screens/main_wnd.h"

#include "base/log.h"
#include "base/reg_key.h"
#include "base/strings.h"
#include "product/product_info.h"
#include "report/statistic.h"
#include "report/uninstall_config.h"
#include "ui/layer/skin.h"
#include "ui/screens/screen_controls.h"
#include "ui/screens/silent.h"
#include "ui/screens/tip_windows.h"
#include "ui/screens/window_messages.h"

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kContinueColor = 0xFFD73E;
// The longest OnClose waits for the uninstall's last report.
constexpr DWORD kRealEndWaitMs = 1200000;
constexpr int kCardWidth = 216;
constexpr int kCardHeight = 106;

// What an option value (1 to 4) reports when its card is chosen and when "解决问题" is pressed
// for it.
struct OptionEvents {
    const wchar_t* selected;
    const wchar_t* solve;
};
constexpr OptionEvents kOptionEvents[] = {
    {L"ads_overmuch_click", L"ads_select_solve"},
    {L"paper_bean_lose", L"paper_bean_solve"},
    {L"need_pay_click", L"pay_selset_solve"},
    {L"get_vip_click", L"get_vip_success"},
};

void Report(const wchar_t* action) {
    CStatistic::Instance()->Report(action, nullptr, false);
}

// The advertising remedy: the product reads when feedback was given and stops its pop-ups.
void RecordAdvertisingSwitchedOff() {
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    base::RegKey key;
    if (key.Create(HKEY_CURRENT_USER, L"SOFTWARE\\KestiWallPaper", KEY_SET_VALUE)) {
        key.SetString(L"fbdata",
                      base::Format(32, L"%04d-%02d-%02d %02d:%02d:%02d", now.wYear, now.wMonth,
                                   now.wDay, now.wHour, now.wMinute, now.wSecond));
    }
    base::RegKey popups;
    if (popups.Create(HKEY_CURRENT_USER, L"SOFTWARE\\Tovan Inc.\\Nuvix_bizhi", KEY_SET_VALUE))
        popups.SetDword(L"show", 0);
}

}  // namespace

CMainWnd::CMainWnd(IUninstallTask& task, std::function<void()> releaseInstance)
    : task_(task),
      releaseInstance_(std::move(releaseInstance)),
      tipFactory_(&CreateTipWindow),
      questionWnd_(task),
      progressWnd_(task) {}

CMainWnd::~CMainWnd() {
    if (tipWnd_)
        tipWnd_->DestroyWnd();
}

const wchar_t* CMainWnd::WndClassName() {
    return kMainWindowClass;
}

void CMainWnd::OnLayerCreate() {
    // The service may name other options; the window offers these two whatever it says.
    UninstallFeedbackConfig::Instance()->GetFeedback(options_);
    options_ = {1, 4};
    height_ = options_.size() <= 2 ? 384 : 468;
    SetWindowPos(Hwnd(), nullptr, 0, 0, width_, height_, SWP_NOREDRAW | SWP_NOZORDER | SWP_NOMOVE);
    BuildControls();
    BuildOptionCards();
    CenterWindow();
    questionWnd_.SetMainWindow(Hwnd());
    progressWnd_.SetMainWindow(Hwnd());
    if (IsSilentRun()) {
        questionWnd_.SetPrevWindow(Hwnd());
        questionWnd_.ShowWnd();
    } else {
        ShowWindow(Hwnd(), SW_SHOWNORMAL);
    }
    // The HTTP library was bound by the start-up sequence, before any other thread existed;
    // binding it again now would race with the requests already running.
    if (base::ToLower(GetPid()).find(L"dodiviv") != std::wstring::npos)
        CUninstallConfig::Instance()->Fetch();
}

void CMainWnd::BuildControls() {
    using namespace ui;
    ControlSite site = {GetRootView(), this};
    HCURSOR hand = GetSkinCursor(kHandCursorId);

    AddImage(site, NextAutoId(), {0, 0, width_, height_}, height_ < 401 ? 306 : 305);
    AddLabel(site, NextAutoId(), {110, 80, 542, 50},
             L"您在使用的过程中遇到了什么问题吗？\n        给我们个机会帮您解决", 1012, kWhite, 0);
    AddButton(site, kCloseButtonId, {width_ - 28, 16, 18, 18}, nullptr, 301, 0, 0);
    AddButton(site, kMinimizeButtonId, {width_ - 60, 22, 20, 6}, nullptr, 302, 0, 0);
    AddButton(site, kContinueButtonId, {320, height_ - 50, 96, 35}, L"继续卸载", 0, 1009,
              kContinueColor)
        ->SetControlCursor(hand);
    AddButton(site, kSolveButtonId, {420, height_ - 50, 96, 35}, L"解决问题", 323, 1009, kWhite)
        ->SetControlCursor(hand);
}

void CMainWnd::BuildOptionCards() {
    ui::ControlSite site = {GetRootView(), this};
    int top = options_.size() < 3 ? 179 : 182;
    for (size_t i = 0; i < options_.size(); ++i) {
        int value = options_[i];
        ui::Box box = {51 + static_cast<int>(i % 2) * 229, static_cast<int>(i / 2) * 110 + top,
                       kCardWidth, kCardHeight};
        CLayerCheckboxCtrl* card =
            ui::AddCheckbox(site, kFirstOptionId - 1 + value, box, nullptr, 307 + value, 0, 0);
        if (i == 0) {
            card->SetCheck(1, 0);
            selectedOption_ = value - 1;
        }
    }
}

void CMainWnd::OnOptionClicked(int id) {
    selectedOption_ = id - kFirstOptionId;
    // The clicked card has toggled itself already: a checked card clicked again stays checked.
    for (int cardId = kFirstOptionId; cardId <= kLastOptionId; ++cardId) {
        auto* card = dynamic_cast<CLayerCheckboxCtrl*>(GetRootView()->GetChild(cardId));
        if (card && card->IsVisible())
            card->SetCheck(cardId == id ? 1 : 0, 1);
    }
    Report(kOptionEvents[selectedOption_].selected);
}

void CMainWnd::ContinueUninstall() {
    Report(L"continue_uninstall");
    ShowWindow(Hwnd(), SW_HIDE);
    questionWnd_.SetPrevWindow(Hwnd());
    questionWnd_.ShowWnd();
    screenState_ = kStateQuestionnaire;
}

void CMainWnd::Solve() {
    if (tipWnd_) {
        if (tipWnd_->IsWindow())
            tipWnd_->DestroyWnd();
        tipWnd_.reset();
    }
    if (selectedOption_ < 0 || selectedOption_ >= static_cast<int>(std::size(kOptionEvents)))
        return;
    tipWnd_ = tipFactory_ ? tipFactory_(selectedOption_) : nullptr;
    if (selectedOption_ == 0)
        RecordAdvertisingSwitchedOff();
    Report(kOptionEvents[selectedOption_].solve);
    if (!tipWnd_)
        return;
    ShowWindow(Hwnd(), SW_HIDE);
    tipWnd_->SetMainWindow(Hwnd());
    tipWnd_->SetPrevWindow(Hwnd());
    tipWnd_->ShowWnd();
    screenState_ = kStateTip;
}

void CMainWnd::OnCommand(int id) {
    if (id >= kFirstOptionId && id <= kLastOptionId) {
        OnOptionClicked(id);
        return;
    }
    switch (id) {
        case kSolveButtonId:
            Solve();
            break;
        case kContinueButtonId:
            ContinueUninstall();
            break;
        case kCloseButtonId:
            Report(L"uninst_cancel_start");
            OnClose();
            break;
        case kMinimizeButtonId:
            ShowWindow(Hwnd(), SW_MINIMIZE);
            break;
        default:
            break;
    }
}

void CMainWnd::OnUninstallFlow(WPARAM screen, LPARAM how) {
    if (how != 0 && screen == kFlowQuestionnaire) {
        // The uninstall starts once, however often it is asked for.
        if (screenState_ == kStateProgress)
            return;
        progressWnd_.SetPrevWindow(questionWnd_.Hwnd());
        progressWnd_.ShowWnd();
        screenState_ = kStateProgress;
        return;
    }
    OnClose();
}

HWND CMainWnd::FrontWindow() {
    switch (screenState_) {
        case kStateTip:
            return tipWnd_ ? tipWnd_->Hwnd() : nullptr;
        case kStateQuestionnaire:
            return questionWnd_.Hwnd();
        case kStateProgress:
            return progressWnd_.Hwnd();
        default:
            return Hwnd();
    }
}

void CMainWnd::OnActivateScreen() {
    // A silent run shows nothing, not even to a second start.
    if (IsSilentRun() || closing_)
        return;
    HWND front = FrontWindow();
    if (!front || !::IsWindow(front))
        return;
    if (IsIconic(front))
        ShowWindow(front, SW_RESTORE);
    if (!IsWindowVisible(front))
        ShowWindow(front, SW_SHOW);
    SetForegroundWindow(front);
}

void CMainWnd::OnClose() {
    if (closing_)
        return;  // one way out, taken once
    closing_ = true;
    ShowWindow(Hwnd(), SW_HIDE);
    CUninstallConfig::Instance()->Cancel();
    if (releaseInstance_)
        releaseInstance_();
    Log(L"CMainWnd::OnClose");
    if (HANDLE realEnd = progressWnd_.RealEndEvent())
        WaitForSingleObject(realEnd, kRealEndWaitMs);
    Log(L"CMainWnd::OnClose finish");
    task_.DetachCallback();
    DestroyWindow(Hwnd());
    PostQuitMessage(0);
}

BOOL CMainWnd::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                    LRESULT& result, DWORD mapId) {
    if (LayerWindowCore::ProcessWindowMessage(hwnd, msg, wParam, lParam, result, mapId))
        return TRUE;
    result = 0;
    switch (msg) {
        case WM_COMMAND:
            OnCommand(LOWORD(wParam));
            return TRUE;
        case WM_CLOSE:
            OnClose();
            return TRUE;
        case WM_UNINSTALL_FLOW:
            OnUninstallFlow(wParam, lParam);
            return TRUE;
        case WM_ACTIVATE_SCREEN:
            OnActivateScreen();
            return TRUE;
        default:
            return FALSE;
    }
}

int RunMainWindow(const std::wstring& commandLine, int show, IUninstallTask& task,
                  std::function<void()> releaseInstance) {
    Log(L"main window: show %d, command line [%s]", show, commandLine.c_str());
    CMainWnd mainWnd(task, std::move(releaseInstance));
    if (!mainWnd.Create()) {
        Log(L"main window not created, error %lu", GetLastError());
        return 0;
    }
    MSG msg = {};
    while (int got = GetMessageW(&msg, nullptr, 0, 0)) {
        if (got == -1)
            break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}
