// CQuestionWnd: the exit questionnaire. Six reasons and a suggestion box; "卸载" posts the answers
// to the web service and asks the main window to start the uninstall, the cancel button or the
// close button end the program without uninstalling. Drawn in plain mode, because it hosts a real
// edit box.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "engine/uninstall_task.h"
#include "report/http_library.h"
#include "ui/layer/edit_ex.h"
#include "ui/layer/layer_window.h"
#include "ui/screens/questionnaire_rules.h"

class CQuestionWnd : public ui::ChainedScreen<CQuestionWnd, ui::PlainWinTraits>,
                     public IHttpTaskCallback {
  public:
    static constexpr int kWidth = 542;
    static constexpr int kHeight = 384;

    // Control ids; the reasons are kFirstReason..kLastReason in screen order.
    enum : int {
        kFirstReasonId = 1000,
        kLastReasonId = 1005,
        kCancelButtonId = 1009,
        kUninstallButtonId = 1010,
        kCloseButtonId = 1011,
        kMinimizeButtonId = 1012,
        kSuggestionEditId = 2000,
    };

    explicit CQuestionWnd(IUninstallTask& task);
    ~CQuestionWnd() override;

    // IBaseWnd. In a silent run ShowWnd shows nothing and asks for the uninstall at once.
    void ShowWnd() override;

    // The ids of the ticked reasons, in id order.
    std::vector<int> CheckedReasons();
    ui::ReasonChecks ReasonBoxes();
    CEditEx& SuggestionEdit() { return edit_; }

    // The reason upload's end, on the HTTP library's thread.
    void Notify(IHttpTask* task, const HttpTaskEvent* event) override;

    BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              DWORD mapId = 0) override;

  protected:
    void OnLayerCreate() override;
    void DrawBackground(HDC hdc, const RECT& client) override;

  private:
    void BuildControls();
    void CreateSuggestionEdit();
    void OnCommand(int id, int notification, HWND from);
    void Uninstall();
    // Hides the window and tells the main window how the questionnaire ended.
    void Finish(bool uninstall);
    int NextAutoId() { return nextAutoId_++; }

    IUninstallTask& task_;
    CEditEx edit_;
    CPendingHttpTask upload_;
    int nextAutoId_ = 2000;
};
