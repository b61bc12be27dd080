// The screens in their states, one at a time, for screenshots (not shipped):
//   screen_gallery.exe <state> [--seconds N]
// Opens the screen of <state> (see kStates), brings it into that state with the messages a
// person's clicks cause (or the engine's calls, from a task that does nothing), waits until the
// state is drawn and only then titles the screen's window "Screen gallery: <state>", so that a
// script waiting for that title finds the finished picture. No service is needed: the HTTP library
// is never loaded, so the forms' requests go nowhere, and the statistics events the screens send
// are lost when nothing listens. The states "..._hints_typed" open every box of a form with its own
// hint typed in, to check that the form's picture prints each hint where the edit writes. The
// program ends after N seconds (default 60) or when it is killed.
#include <windows.h>
#include <shellapi.h>

#include <gdiplus.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "engine/uninstall_task.h"
#include "ui/layer/skin.h"
#include "ui/screens/input_windows.h"
#include "ui/screens/message_box.h"
#include "ui/screens/progress_wnd.h"
#include "ui/screens/screen_controls.h"
#include "ui/screens/tip_windows.h"

namespace {

// The engine as the progress window sees it, without an engine behind it: the gallery makes the
// progress calls itself.
class IdleTask : public IUninstallTask {
  public:
    int PreInitCheck() override { return 0; }
    bool InitConfig(HMODULE, int, const wchar_t*, const wchar_t*) override { return true; }
    void StartUninstall(IUninstallCallback*) override {}
    void WriteLog(const wchar_t*) override {}
    bool IsGameCenterUnplayed() override { return false; }
    void SetUninstallGameCenter(bool) override {}
    bool IsGameCenterOfThisProduct() override { return false; }
    void SetRemoveUserData(bool) override {}
    void SetInstallDir(const wchar_t*) override {}
    void GetInstallDir(wchar_t*, int) override {}
    void DetachCallback() override {}
    bool CanUninstall() override { return true; }
    void Shutdown() override {}
};

DWORD g_deadline = 0;

bool TimeIsUp() {
    return static_cast<LONG>(GetTickCount() - g_deadline) >= 0;
}

// Runs the thread's messages until `done` answers true (checked between messages and every
// 50 ms) or the program's time is up; answers `done`'s last answer.
bool PumpUntil(const std::function<bool()>& done) {
    for (;;) {
        if (done())
            return true;
        if (TimeIsUp())
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                return false;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

// Runs the messages for `ms` milliseconds: the frames of what just changed reach the screen.
void PumpFor(DWORD ms) {
    DWORD until = GetTickCount() + ms;
    PumpUntil([until] { return static_cast<LONG>(GetTickCount() - until) >= 0; });
}

std::wstring g_state;

// Tells the script that the state is on the screen: drawn, then titled.
void Present(HWND window) {
    PumpFor(300);
    std::wstring title = L"Screen gallery: " + g_state;
    SetWindowTextW(window, title.c_str());
}

// Keeps the screen up until the program's time is over.
int Hold() {
    PumpUntil([] { return false; });
    return 0;
}

bool IsShown(ILayerControl* control) {
    return control && control->IsVisible();
}

// A click on the control `id` of a window with layer controls: the command it sends.
void Command(HWND window, int id) {
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

// ---- the progress window ----

int ShowProgress(int percent, bool finish, bool questionnaire) {
    IdleTask task;
    CProgressWnd progress(task);
    progress.ShowWnd();
    if (!progress.IsWindow())
        return 2;
    progress.OnUninstallStart();
    progress.OnUninstallProgress(percent);
    if (finish) {
        progress.OnUninstallEnd();
        if (questionnaire) {
            // The invitation is shown when the web service named a questionnaire; the gallery
            // asks no service, so it puts the window into that state the same way.
            ui::ShowControl(progress.GetRootView(), CProgressWnd::kGoodbyeButtonId, false);
            ui::ShowControl(progress.GetRootView(), CProgressWnd::kFarewellLabelId, false);
            progress.QuestionPanel()->SetVisible(1, 1);
        }
    }
    Present(progress.Hwnd());
    int result = Hold();
    progress.DestroyWnd();
    return result;
}

// ---- the tip windows and their forms ----

// Opens a tip window in the middle of the screen; the form of the windows that have one comes
// with it.
template <class Tip>
bool OpenTip(Tip& tip) {
    tip.ShowWnd();
    if (!tip.IsWindow())
        return false;
    PumpFor(200);
    return true;
}

template <class Tip>
int ShowTip(const std::function<bool(Tip&)>& prepare = nullptr) {
    Tip tip;
    if (!OpenTip(tip))
        return 2;
    if (prepare && !prepare(tip)) {
        std::fwprintf(stderr, L"the state %ls was not reached\n", g_state.c_str());
        return 3;
    }
    Present(tip.Hwnd());
    int result = Hold();
    tip.DestroyWnd();
    return result;
}

bool LostSecondPage(LostFeedbackWnd& tip) {
    // What "绑定手机号" shows, without opening the account page in a browser.
    tip.SecondGroup()->SetVisible(1, 1);
    return true;
}

// The form did its work: the host shows its result page.
template <class Tip>
bool ResultPage(Tip& tip) {
    PostMessageW(tip.Hwnd(), ui::WM_TIP_INPUT_DONE, 0, 0);
    return PumpUntil([&] { return IsShown(tip.ContentGroup()); });
}

bool PhoneCountdown(DynFeedbackWnd& tip) {
    PhoneInputWnd* form = tip.Form();
    if (!form || !form->IsWindow())
        return false;
    Command(form->Hwnd(), ui::kPhoneBoxId);
    SetWindowTextW(form->PhoneEdit().Hwnd(), L"13800138000");
    Command(form->Hwnd(), ui::kCodeButtonId);
    // The first tick, a second later, puts the countdown in the button's place.
    return PumpUntil([&] { return IsShown(form->CountdownLabel()); });
}

// Every box of a form open, each holding its own hint: the words must stand exactly where the
// form's picture prints them. The keyboard goes back to the form, so that no caret blinks.
template <class Form>
bool HintsTyped(Form* form, std::initializer_list<std::pair<int, CEditEx*>> boxes,
                std::initializer_list<const wchar_t*> hints) {
    if (!form || !form->IsWindow())
        return false;
    auto hint = hints.begin();
    for (const auto& [id, edit] : boxes) {
        SetWindowTextW(edit->Hwnd(), *hint++);
        Command(form->Hwnd(), id);
    }
    SetFocus(form->Hwnd());
    return true;
}

bool PhoneHintsTyped(DynFeedbackWnd& tip) {
    PhoneInputWnd* form = tip.Form();
    return HintsTyped(form,
                      {{ui::kPhoneBoxId, &form->PhoneEdit()}, {ui::kCodeBoxId, &form->CodeEdit()}},
                      {L"请输入手机号", L"请输入验证码"});
}

bool ContactHintsTyped(QuestionFeedbackWnd& tip) {
    QuestionInputWnd* form = tip.Form();
    return HintsTyped(form,
                      {{ui::kContactPhoneBoxId, &form->PhoneEdit()},
                       {ui::kContactWeixinBoxId, &form->WeixinEdit()},
                       {ui::kContactEmailBoxId, &form->EmailEdit()},
                       {ui::kContactQqBoxId, &form->QqEdit()}},
                      {L"请输入手机号码", L"请输入微信号", L"请输入邮箱地址", L"请输入QQ号码"});
}

bool ContactTyped(QuestionFeedbackWnd& tip) {
    QuestionInputWnd* form = tip.Form();
    if (!form || !form->IsWindow())
        return false;
    // The WeChat box open with an id in it; the other three show their hints.
    Command(form->Hwnd(), ui::kContactWeixinBoxId);
    SetWindowTextW(form->WeixinEdit().Hwnd(), L"wallpaper_fan");
    return true;
}

bool ContactError(QuestionFeedbackWnd& tip) {
    QuestionInputWnd* form = tip.Form();
    if (!form || !form->IsWindow())
        return false;
    // "提交" with every box empty: the refusal on the error line.
    Command(form->Hwnd(), ui::kContactSubmitId);
    return PumpUntil([&] { return IsShown(form->ErrorLine()); });
}

// ---- the message box ----

// The skinned message box among the thread's windows (it has no title of its own).
BOOL CALLBACK FindMessageBox(HWND window, LPARAM found) {
    RECT rect;
    if (IsWindowVisible(window) && GetWindowRect(window, &rect) &&
        rect.right - rect.left == ui::kMessageBoxWidth &&
        rect.bottom - rect.top == ui::kMessageBoxHeight) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

// Titles the box once it is up (it runs its own modal loop).
void CALLBACK TitleMessageBox(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindMessageBox, reinterpret_cast<LPARAM>(&box));
    if (!box)
        return;
    KillTimer(nullptr, timer);
    std::wstring title = L"Screen gallery: " + g_state;
    SetWindowTextW(box, title.c_str());
}

void CALLBACK EndOfTime(HWND, UINT, UINT_PTR, DWORD) {
    ExitProcess(0);  // the box's modal loop would outlive the program's time otherwise
}

int ShowOkCancelBox() {
    SetTimer(nullptr, 0, 500, TitleMessageBox);
    SetTimer(nullptr, 0, static_cast<UINT>(g_deadline - GetTickCount()), EndOfTime);
    ShowMessageBox(L"卸载正在进行，确定要退出吗？", ui::kBoxOkCancel);
    return 0;
}

struct State {
    const wchar_t* name;
    std::function<int()> show;
};

const State kStates[] = {
    {L"progress_running", [] { return ShowProgress(45, false, false); }},
    {L"progress_finished_questionnaire", [] { return ShowProgress(100, true, true); }},
    {L"progress_finished_farewell", [] { return ShowProgress(100, true, false); }},
    {L"adv_tip", [] { return ShowTip<AdvFeedbackWnd>(); }},
    {L"lost_page_one", [] { return ShowTip<LostFeedbackWnd>(); }},
    {L"lost_page_two", [] { return ShowTip<LostFeedbackWnd>(LostSecondPage); }},
    {L"dyn_phone_form", [] { return ShowTip<DynFeedbackWnd>(); }},
    {L"dyn_phone_form_hints_typed", [] { return ShowTip<DynFeedbackWnd>(PhoneHintsTyped); }},
    {L"dyn_phone_form_countdown", [] { return ShowTip<DynFeedbackWnd>(PhoneCountdown); }},
    {L"dyn_result", [] { return ShowTip<DynFeedbackWnd>(ResultPage<DynFeedbackWnd>); }},
    {L"question_contact_form_typed", [] { return ShowTip<QuestionFeedbackWnd>(ContactTyped); }},
    {L"question_contact_form_error", [] { return ShowTip<QuestionFeedbackWnd>(ContactError); }},
    {L"question_contact_form_hints_typed",
     [] { return ShowTip<QuestionFeedbackWnd>(ContactHintsTyped); }},
    {L"message_box_ok_cancel", ShowOkCancelBox},
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    UINT seconds = 60;
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    for (int i = 1; argv && i < argc; ++i) {
        std::wstring arg = argv[i];
        if (arg == L"--seconds" && i + 1 < argc)
            seconds = static_cast<UINT>(wcstoul(argv[++i], nullptr, 10));
        else
            g_state = arg;
    }
    LocalFree(argv);
    const State* state = nullptr;
    for (const State& candidate : kStates) {
        if (g_state == candidate.name)
            state = &candidate;
    }
    if (!state) {
        std::fwprintf(stderr, L"usage: screen_gallery.exe <state> [--seconds N]; states:\n");
        for (const State& candidate : kStates)
            std::fwprintf(stderr, L"  %ls\n", candidate.name);
        return 1;
    }
    g_deadline = GetTickCount() + seconds * 1000;

    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok)
        return 1;
    ui::RegisterSkin(instance);
    int result = state->show();
    ui::ReleaseSkin();
    Gdiplus::GdiplusShutdown(token);
    return result;
}
