/*
 * Runs the uninstall's main retention window. It sizes itself to the offered options, lays out the
 * background, buttons and option cards, and keeps in screenState_ which screen is in front: this
 * one, a tip window, the questionnaire or the progress window. WM_COMMAND, WM_CLOSE,
 * WM_UNINSTALL_FLOW and WM_ACTIVATE_SCREEN are routed to their handlers. Solve replaces any tip
 * window with a new one from tipFactory_, and ContinueUninstall hands over to the questionnaire,
 * whose flow message may open the progress window. The close paths here all end in OnClose, which
 * runs once and ends the message loop of RunMainWindow.
 */
#include "ui/screens/main_wnd.h"

#include "base/log.h"
#include "product/product_info.h"
#include "report/statistic.h"
#include "report/uninstall_config.h"
#include "ui/layer/skin.h"
#include "ui/screens/main_rules.h"
#include "ui/screens/retention_actions.h"
#include "ui/screens/screen_controls.h"
#include "ui/screens/silent.h"
#include "ui/screens/tip_windows.h"
#include "ui/screens/window_messages.h"

namespace {

constexpr COLORREF kContinueColor = 0xFFD73E;
// The longest OnClose waits for the uninstall's last report.
constexpr DWORD kRealEndWaitMs = 1200000;

// Every event of this window goes out by name with no extra value.
void Report(const wchar_t* action) {
    CStatistic::Instance()->Report(action, nullptr, false);
}

}  // namespace

// The default factory is given the zero-based option index that Solve passes. The questionnaire
// and progress windows share the one uninstall task.
CMainWnd::CMainWnd(IUninstallTask& task, std::function<void()> releaseInstance)
    : task_(task),
      releaseInstance_(std::move(releaseInstance)),
      tipFactory_([](int option) { return CreateTipWindow(option); }),
      questionWnd_(task),
      progressWnd_(task) {}

// Destroys a tip window still held when the main window goes.
CMainWnd::~CMainWnd() {
    if (tipWnd_)
        tipWnd_->DestroyWnd();
}

const wchar_t* CMainWnd::WndClassName() {
    return kMainWindowClass;
}

void CMainWnd::OnLayerCreate() {
    // The service's answer is waited for, though the window offers its own two options.
    std::vector<int> serviceOptions;
    UninstallFeedbackConfig::Instance()->GetFeedback(serviceOptions);
    options_ = ui::OfferedOptions(serviceOptions);
    height_ = ui::MainWindowHeight(options_.size());
    // The resize must come before BuildControls, which places the two bottom buttons at height_ -
    // 50. For two options that is 334 in a 384-pixel window.
    SetWindowPos(Hwnd(), nullptr, 0, 0, width_, height_, SWP_NOREDRAW | SWP_NOZORDER | SWP_NOMOVE);
    BuildControls();
    BuildOptionCards();
    CenterWindow();
    questionWnd_.SetMainWindow(Hwnd());
    progressWnd_.SetMainWindow(Hwnd());
    // A silent run never shows the main window. The questionnaire comes up at once, with the main
    // window as its previous window.
    if (IsSilentRun()) {
        questionWnd_.SetPrevWindow(Hwnd());
        questionWnd_.ShowWnd();
    } else {
        ShowWindow(Hwnd(), SW_SHOWNORMAL);
    }
    // The HTTP library was bound by the start-up sequence, before any other thread existed;
    // binding it again now would race with the requests already running.
    if (ui::FetchesQuestionnaire(GetPid()))
        CUninstallConfig::Instance()->Fetch();
}

void CMainWnd::BuildControls() {
    using namespace ui;
    CLayerControlGroup* root = GetRootView();
    HCURSOR hand = GetSkinCursor(kHandCursorId);

    AddImage(root, this, NextAutoId(), 0, 0, width_, height_, MainBackgroundImage(height_));
    AddLabel(root, this, NextAutoId(), 110, 80, 542, 50,
             L"您在使用的过程中遇到了什么问题吗？\n        给我们个机会帮您解决", 0, kWhite, 1012);
    AddButton(root, this, kCloseButtonId, width_ - 28, 16, 18, 18, 301);
    AddButton(root, this, kMinimizeButtonId, width_ - 60, 22, 20, 6, 302);
    AddTextButton(root, this, kContinueButtonId, 320, height_ - 50, 96, 35, 0, L"继续卸载",
                  kTextFormatCentered, 1009, kContinueColor)
        ->SetControlCursor(hand);
    AddTextButton(root, this, kSolveButtonId, 420, height_ - 50, 96, 35, 323, L"解决问题",
                  kTextFormatCentered, 1009, kWhite)
        ->SetControlCursor(hand);
}

void CMainWnd::BuildOptionCards() {
    for (size_t i = 0; i < options_.size(); ++i) {
        // An unknown value is skipped, but its index still counts, so the cards after it keep
        // their places.
        const ui::RetentionOption* option = ui::FindRetentionOption(options_[i]);
        if (!option)
            continue;
        // With options {1, 4}, index 1 is column 1, row 0: x 51 + 229 = 280, y 179.
        ui::ControlRect r = ui::OptionCardRect(i, options_.size());
        CLayerCheckboxCtrl* card =
            ui::AddCheckbox(GetRootView(), this, option->checkboxId, r.x, r.y, r.width, r.height,
                            option->imageId, nullptr, 0, 0);
        // The first card starts checked and selected, so Solve always has an option even without a
        // click.
        if (i == 0) {
            card->SetCheck(1, 0);
            selectedOption_ = option->value - 1;
        }
    }
}

void CMainWnd::OnOptionClicked(int id) {
    selectedOption_ = id - kFirstOptionId;
    // The clicked card has toggled itself already: a checked card clicked again stays checked.
    for (int cardId = kFirstOptionId; cardId <= kLastOptionId; ++cardId) {
        auto* card = dynamic_cast<CLayerCheckboxCtrl*>(GetRootView()->GetChild(cardId));
        // Missing or hidden cards are left alone; each visible card is checked only if it is the
        // clicked one.
        if (card && card->IsVisible())
            card->SetCheck(cardId == id ? 1 : 0, 1);
    }
    if (const ui::RetentionOption* option = ui::FindRetentionOptionByCheckbox(id))
        Report(option->selectEvent);
}

void CMainWnd::ContinueUninstall() {
    Report(L"continue_uninstall");
    ShowWindow(Hwnd(), SW_HIDE);
    questionWnd_.SetPrevWindow(Hwnd());
    questionWnd_.ShowWnd();
    screenState_ = kStateQuestionnaire;
}

void CMainWnd::Solve() {
    // The previous tip window is destroyed before a new one is made, so at most one is held.
    if (tipWnd_) {
        if (tipWnd_->IsWindow())
            tipWnd_->DestroyWnd();
        tipWnd_.reset();
    }
    const ui::RetentionOption* option = ui::FindRetentionOption(selectedOption_ + 1);
    if (!option)
        return;
    // When no tip window is made, advertising is still stopped and the solve event still reported,
    // but the main window stays in front.
    tipWnd_ = tipFactory_ ? tipFactory_(selectedOption_) : nullptr;
    if (option->stopsAdvertising)
        ui::StopAdvertising();
    Report(option->solveEvent);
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
            // This button closes at once, without the progress check that OnCloseRequest makes.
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
    // Only wParam 3 with a non-zero lParam goes on; (3, 0), for example, ends the program.
    if (ui::UninstallFlowAction(screen, how) != ui::FlowAction::kShowProgress) {
        OnClose();
        return;
    }
    // The uninstall starts once, however often it is asked for.
    if (screenState_ == kStateProgress)
        return;
    // The progress window's previous window is the questionnaire, not the main window.
    progressWnd_.SetPrevWindow(questionWnd_.Hwnd());
    progressWnd_.ShowWnd();
    screenState_ = kStateProgress;
}

HWND CMainWnd::FrontWindow() {
    switch (screenState_) {
        case kStateTip:
            // In the tip state with no tip window this gives null, and OnActivateScreen then shows
            // nothing.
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
    // Restore comes before show, so a minimised front window comes back at its own size before it
    // is brought forward.
    if (IsIconic(front))
        ShowWindow(front, SW_RESTORE);
    if (!IsWindowVisible(front))
        ShowWindow(front, SW_SHOW);
    SetForegroundWindow(front);
}

void CMainWnd::OnCloseRequest() {
    // Ending the program now would cut the uninstall off halfway and delete the running copy's
    // folder under the worker; the progress window refuses to close for the same reason.
    if (screenState_ == kStateProgress && !progressWnd_.RealEndEvent()) {
        Log(L"CMainWnd: close refused while the uninstall runs");
        return;
    }
    OnClose();
}

void CMainWnd::OnClose() {
    if (closing_)
        return;  // one way out, taken once
    closing_ = true;
    // The order is: hide, cancel the questionnaire fetch, release the instance, wait, detach the
    // task's callback, destroy, quit. The wait blocks this thread for up to 1,200,000 ms, that is
    // twenty minutes.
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
    // The layer core sees every message first; only those it leaves unhandled reach the handlers
    // below, and each of them answers 0.
    if (LayerWindowCore::ProcessWindowMessage(hwnd, msg, wParam, lParam, result, mapId))
        return TRUE;
    result = 0;
    switch (msg) {
        case WM_COMMAND:
            OnCommand(LOWORD(wParam));
            return TRUE;
        case WM_CLOSE:
            OnCloseRequest();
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
    // When creation fails, no message loop runs and 0 is returned.
    if (!mainWnd.Create()) {
        Log(L"main window not created, error %lu", GetLastError());
        return 0;
    }
    MSG msg = {};
    // GetMessageW gives 0 on WM_QUIT, which ends the loop, and -1 on error, which breaks out of
    // it. After OnClose's PostQuitMessage(0), the return value is 0.
    while (int got = GetMessageW(&msg, nullptr, 0, 0)) {
        if (got == -1)
            break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}
