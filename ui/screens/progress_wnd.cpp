/*
 * Runs the uninstall on screen and answers the engine's callbacks. ShowWnd creates and shows the
 * window unless the run is silent, then starts the task with this object as its callback. Progress
 * calls move the bar. The end call records the end of the uninstall, then swaps the running
 * controls for either the questionnaire panel or the farewell. The buttons, and a close once
 * finished_ is set, post kFlowProgress to the main window. realEndEvent_ is created at the end and
 * signalled by the engine's last call, so anyone waiting on RealEndEvent() learns when the engine
 * is done.
 */
#include "ui/screens/progress_wnd.h"

#include <shellapi.h>

#include "base/log.h"
#include "report/statistic.h"
#include "report/uninstall_config.h"
#include "ui/layer/skin.h"
#include "ui/screens/progress_rules.h"
#include "ui/screens/screen_controls.h"
#include "ui/screens/silent.h"
#include "ui/screens/uninstall_end.h"
#include "ui/screens/window_messages.h"

namespace {

// As a COLORREF, equal bytes for red, green and blue give a mid grey.
constexpr COLORREF kGrey = 0x666666;

// Sends the named action through the CStatistic singleton with no extra argument.
void Report(const wchar_t* action) {
    CStatistic::Instance()->Report(action, nullptr, false);
}

}  // namespace

CProgressWnd::CProgressWnd(IUninstallTask& task) : task_(task) {}

CProgressWnd::~CProgressWnd() = default;

// Create can fail, so IsWindow is tested again before showing. The uninstall is started outside
// both checks, so it runs even without a window.
void CProgressWnd::ShowWnd() {
    if (!IsSilentRun()) {
        if (!IsWindow())
            Create();
        if (IsWindow())
            ShowWindow(Hwnd(), SW_SHOWNORMAL);
    }
    // This object receives the engine's callbacks even in a silent run, where no window exists.
    task_.StartUninstall(this);
}

// The window is resized first, so that BuildControls reads the client size after the move to
// kWidth x kHeight.
void CProgressWnd::OnLayerCreate() {
    ui::PlaceOnCorner(Hwnd(), prevWindow_, kWidth, kHeight);
    BuildControls();
}

void CProgressWnd::DrawBackground(HDC hdc, const RECT& client) {
    ui::FillAlphaRect(hdc, client, ui::kWhite, ui::kDrawAlpha);
}

void CProgressWnd::BuildControls() {
    using namespace ui;
    RECT client;
    GetClientRect(Hwnd(), &client);
    int width = client.right, height = client.bottom;
    CLayerControlGroup* root = GetRootView();

    // With the nine-grid centre at y 100 to 300 across the full 542 width, image 300 is stretched
    // to fill the whole client area.
    RECT center = {0, 100, 542, 300};
    AddImage(root, this, NextAutoId(), 0, 0, width, height, 300)->SetDrawNineGrid(&center);
    // The running label and the farewell label share the rectangle at y 165. OnUninstallEnd hides
    // the one and shows the other, so only one is ever visible.
    AddLabel(root, this, kRunningLabelId, 0, 165, width, 30, L"正在卸载中，请稍后...", 0x11, kWhite,
             1013);
    // The bar is found again by its id through GetChild in OnUninstallProgress and hidden by its
    // id at the end.
    auto* bar = new CLayerProgress;
    bar->Create(Hwnd(), this, kProgressBarId, 61, 227, 420, 10);
    bar->SetRange(100, 0);
    bar->SetBkImage(GetImage(247));
    bar->SetBarImage(GetImage(248));
    root->AddChild(bar);
    AddLabel(root, this, kFarewellLabelId, 0, 165, width, 30, L"卸载完成，期待与您再次相见！", 0x10,
             kWhite, 1013)
        ->SetVisible(0, 0);
    // The goodbye button overlaps the bar's area at y 219 to 263. It stays hidden until the bar
    // itself is hidden.
    AddTextButton(root, this, kGoodbyeButtonId, 186, 219, 170, 44, 304, L"再见",
                  kTextFormatCentered, 1010, kWhite)
        ->SetVisible(0, 0);

    // The panel's children are placed relative to it, so the icon at y 45 sits at y 95 in the
    // window. The panel stays hidden until an end with a questionnaire URL.
    questionPanel_ = AddGroup(root, this, NextAutoId(), 0, 50, width, height - 50);
    questionPanel_->SetVisible(0, 0);
    CLayerControlGroup* panel = questionPanel_;
    AddImage(panel, this, NextAutoId(), 22, 45, 60, 60, 252);
    AddLabel(panel, this, NextAutoId(), 90, 50, 450, 20,
             L"卸载完成，是否愿意填写卸载问卷，帮助我们改进产品？", 0x1, kGrey, 1010);
    AddLabel(panel, this, NextAutoId(), 90, 76, 441, 20,
             L"前1000名参与调研的用户，即可分享大额红包！", 0x1, kGrey, 1010);
    AddTextButton(panel, this, kNoThanksButtonId, 292, 134, 96, 32, 307, L"不愿意",
                  kTextFormatCentered, 1003, kWhite);
    AddTextButton(panel, this, kQuestionnaireButtonId, 418, 134, 96, 32, 323, L"好呀好呀",
                  kTextFormatCentered, 1003, kWhite);
}

void CProgressWnd::OnUninstallStart() {
    Log(L"OnUninstallStart callback...");
    // The date is kept from the start and handed to RecordUninstallEnd when the uninstall ends.
    installDate_ = ReadInstallDate();
}

// A negative percent is clamped, so -5 becomes 0. The cast gives null when no child has this id or
// the child is not a progress bar.
void CProgressWnd::OnUninstallProgress(int percent) {
    // In a silent run the window, and so the bar, never exists.
    if (auto* bar = dynamic_cast<CLayerProgress*>(GetRootView()->GetChild(kProgressBarId)))
        bar->SetPos(static_cast<uint64_t>(percent < 0 ? 0 : percent), 1);
    Log(L"Progress: %d", percent);
}

// The event is created once, as manual-reset and unsignalled. Its existence is what tells
// OnRealInstallEnd that this end call happened. In a silent run the flow ends at once. Otherwise
// finished_ is set, which lets WM_CLOSE end the flow from now on.
void CProgressWnd::OnUninstallEnd() {
    if (!realEndEvent_)
        realEndEvent_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    RecordUninstallEnd(installDate_);
    if (IsSilentRun()) {
        HideWnd();
        PostMessageW(mainWindow_, WM_UNINSTALL_FLOW, kFlowProgress, 0);
        return;
    }
    ui::ShowControl(GetRootView(), kProgressBarId, false);
    ui::ShowControl(GetRootView(), kRunningLabelId, false);
    // A non-empty questionnaire URL picks the invitation panel and reports "question_show"; an
    // empty one picks the goodbye button and the farewell label.
    if (!CUninstallConfig::Instance()->GetQuestionnaireUrl().empty()) {
        if (questionPanel_)
            questionPanel_->SetVisible(1, 1);
        Report(L"question_show");
    } else {
        ui::ShowControl(GetRootView(), kGoodbyeButtonId, true);
        ui::ShowControl(GetRootView(), kFarewellLabelId, true);
    }
    // The whole layer is redrawn, because several controls changed visibility.
    InvalidateLayer(nullptr, 1);
    finished_ = 1;
    Log(L"uninstall end callback");
}

void CProgressWnd::OnRealInstallEnd() {
    // The set event wakes whoever waits on RealEndEvent(). A null handle means OnUninstallEnd
    // never ran.
    if (HANDLE event = realEndEvent_.Get()) {
        SetEvent(event);
    } else {
        // The engine stopped without its end-of-uninstall call (the worker failed): nobody
        // would ever be allowed to close the screen, so the flow ends here.
        PostMessageW(mainWindow_, WM_UNINSTALL_FLOW, kFlowProgress, 0);
    }
    Log(L"CInstallingModel::OnRealInstallEnd");
}

// Shared by the goodbye and "不愿意" buttons, the questionnaire button, and a close after the end.
void CProgressWnd::EndFlow() {
    HideWnd();
    PostMessageW(mainWindow_, WM_UNINSTALL_FLOW, kFlowProgress, 0);
}

void CProgressWnd::OnCommand(int id) {
    switch (id) {
        case kGoodbyeButtonId:
        case kNoThanksButtonId:
            EndFlow();
            break;
        case kQuestionnaireButtonId: {
            std::wstring address =
                ui::QuestionnaireAddress(CUninstallConfig::Instance()->GetQuestionnaireUrl());
            // The address goes to the shell's default handler. Its result is not checked, so the
            // flow ends whether or not a page opened.
            ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
            Report(L"question_yes");
            EndFlow();
            break;
        }
        default:
            break;
    }
}

// The layered base class gets the message first. Only what it leaves unhandled reaches the switch,
// and any other message returns FALSE for default handling.
BOOL CProgressWnd::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                        LRESULT& result, DWORD mapId) {
    if (LayerWindowCore::ProcessWindowMessage(hwnd, msg, wParam, lParam, result, mapId))
        return TRUE;
    switch (msg) {
        case WM_COMMAND:
            // The low word of wParam carries the control id.
            OnCommand(LOWORD(wParam));
            result = 0;
            return TRUE;
        case WM_CLOSE:
            // The window cannot be closed while the uninstall runs; it is never destroyed here.
            if (finished_)
                EndFlow();
            result = 0;
            return TRUE;
        default:
            return FALSE;
    }
}
