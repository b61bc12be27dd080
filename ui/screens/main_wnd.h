// CMainWnd: the first screen of an interactive uninstall and the hub of the screen flow. It asks
// whether a problem made the user leave and offers a remedy for the chosen one ("解决问题", a
// retention tip window) or the way on ("继续卸载", the questionnaire, then the progress window).
// Every other screen reports its end to it with WM_UNINSTALL_FLOW, and its OnClose ends the
// program. A silent run goes through the same screens without showing any.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/uninstall_task.h"
#include "ui/layer/layer_window.h"
#include "ui/screens/progress_wnd.h"
#include "ui/screens/question_wnd.h"

class CBaseTipWnd;

class CMainWnd : public CLayerWindowBase<CMainWnd, ui::LayeredWinTraits> {
  public:
    static constexpr int kWidth = 542;

    // Which screen is in front.
    enum ScreenState : int {
        kStateMain = 1,
        kStateTip = 2,
        kStateQuestionnaire = 3,
        kStateProgress = 4,
    };

    // Control ids; the option card of value v has the id kFirstOptionId + v - 1.
    enum : int {
        kSolveButtonId = 1001,
        kContinueButtonId = 1003,
        kCloseButtonId = 1004,
        kMinimizeButtonId = 1007,
        kFirstOptionId = 1008,
        kLastOptionId = 1011,
    };

    // Makes a retention tip window for an option index (value - 1); null for none.
    using TipFactory = std::function<std::unique_ptr<CBaseTipWnd>(int option)>;

    // `releaseInstance` lets go of the single-instance guard when the window closes, so that a
    // new start need not wait for the rest of the clean-up.
    CMainWnd(IUninstallTask& task, std::function<void()> releaseInstance);
    ~CMainWnd() override;

    static const wchar_t* WndClassName();

    // The single way out: waits for the uninstall's last report, detaches from the engine,
    // destroys the window and ends the UI thread's loop.
    void OnClose();

    ScreenState GetScreenState() const { return screenState_; }
    int GetSelectedOption() const { return selectedOption_; }
    const std::vector<int>& GetOptions() const { return options_; }
    CQuestionWnd& QuestionWindow() { return questionWnd_; }
    CProgressWnd& ProgressWindow() { return progressWnd_; }
    CBaseTipWnd* TipWindow() const { return tipWnd_.get(); }
    // For tests: where "解决问题" gets its tip windows from.
    void SetTipFactory(TipFactory factory) { tipFactory_ = std::move(factory); }

    BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              DWORD mapId = 0) override;

  protected:
    void OnLayerCreate() override;
    // Nothing: outside the images the window stays fully transparent.
    void DrawBackground(HDC, const RECT&) override {}

  private:
    void BuildControls();
    void BuildOptionCards();
    void OnCommand(int id);
    void OnOptionClicked(int id);
    void ContinueUninstall();
    void Solve();
    void OnUninstallFlow(WPARAM screen, LPARAM how);
    // WM_CLOSE from outside the flow (Alt+F4, another program): OnClose, unless the uninstall
    // runs.
    void OnCloseRequest();
    void OnActivateScreen();
    // The window of the screen in front.
    HWND FrontWindow();
    int NextAutoId() { return nextAutoId_++; }

    IUninstallTask& task_;
    std::function<void()> releaseInstance_;
    TipFactory tipFactory_;
    CQuestionWnd questionWnd_;
    CProgressWnd progressWnd_;
    ScreenState screenState_ = kStateMain;
    int selectedOption_ = -1;
    std::vector<int> options_;
    std::unique_ptr<CBaseTipWnd> tipWnd_;
    int width_ = kWidth;
    int height_ = 0;
    bool closing_ = false;
    int nextAutoId_ = 2000;
};

// The UI thread's part of the second stage: creates the main window (hidden in a silent run) and
// runs the message loop until the window's OnClose ends it. Answers the loop's exit code, or 0 at
// once when the window cannot be created. The screens read the silent switch from the silent
// flag, set from the same command line; `commandLine` and `show` are kept for the log.
int RunMainWindow(const std::wstring& commandLine, int show, IUninstallTask& task,
                  std::function<void()> releaseInstance);
