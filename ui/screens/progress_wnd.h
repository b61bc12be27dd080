// CProgressWnd: the screen shown while the uninstall runs. Showing it starts the uninstall; the
// engine's progress moves its bar; at the end it offers a farewell, or an invitation to the
// online questionnaire when the web service named one. Closing it ends the flow (the main window
// ends the program).
#pragma once

#include <windows.h>

#include <string>

#include "base/handle.h"
#include "engine/uninstall_task.h"
#include "ui/layer/layer_window.h"

class CProgressWnd : public ui::ChainedScreen<CProgressWnd, ui::LayeredWinTraits>,
                     public IUninstallCallback {
  public:
    static constexpr int kWidth = 542;
    static constexpr int kHeight = 302;

    // Control ids.
    enum : int {
        kProgressBarId = 1001,
        kRunningLabelId = 1002,
        kGoodbyeButtonId = 1003,
        kFarewellLabelId = 1004,
        kNoThanksButtonId = 1005,
        kQuestionnaireButtonId = 1006,
    };

    explicit CProgressWnd(IUninstallTask& task);
    ~CProgressWnd() override;

    // IBaseWnd. ShowWnd creates and shows the window (not in a silent run) and, every time,
    // starts the uninstall.
    void ShowWnd() override;

    // IUninstallCallback. All but OnRealInstallEnd arrive on the UI thread.
    void OnUninstallStart() override;
    void OnUninstallProgress(int percent) override;
    void OnUninstallEnd() override;
    void OnRealInstallEnd() override;

    // Signalled when the engine's last report is out; null until the uninstall has ended.
    HANDLE RealEndEvent() const { return realEndEvent_.Get(); }
    bool IsFinished() const { return finished_ != 0; }
    CLayerControlGroup* QuestionPanel() const { return questionPanel_; }

    BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              DWORD mapId = 0) override;

  protected:
    void OnLayerCreate() override;
    void DrawBackground(HDC hdc, const RECT& client) override;

  private:
    void BuildControls();
    void OnCommand(int id);
    // Hides the window and tells the main window that the flow is over.
    void EndFlow();
    int NextAutoId() { return nextAutoId_++; }

    IUninstallTask& task_;
    int finished_ = 0;
    CLayerControlGroup* questionPanel_ = nullptr;  // owned by the control tree
    base::UniqueHandle realEndEvent_;
    std::wstring installDate_;
    int nextAutoId_ = 2000;
};
