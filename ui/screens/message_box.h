// The program's own modal message box in the skin of the other screens: a dialog from the empty
// template 249 whose client area the control framework draws. It serves the start-up sequence
// (its failure and question messages), before any other window exists.
#pragma once

#include <windows.h>

#include <string>

#include "ui/layer/layer_controls.h"
#include "ui/layer/layer_interfaces.h"

namespace ui {

// The dialog template of the box, in the application's resources.
constexpr int kMessageBoxTemplateId = 249;
// Box types (the low four bits of the type argument).
enum MessageBoxType : UINT {
    kBoxOk = 0,        // "确定" -> IDOK
    kBoxOkCancel = 1,  // "确定" -> IDOK (left), "取消" -> IDCANCEL (right)
    kBoxYesNo = 4,     // "否" -> IDNO (left), "是" -> IDYES (right)
};
// The close button's id; it and WM_CLOSE end the box with IDCLOSE.
constexpr int kMessageBoxCloseId = 1000;
constexpr int kMessageBoxWidth = 542;
constexpr int kMessageBoxHeight = 255;

}  // namespace ui

class CMessageBox : public ILayerWindow {
  public:
    CMessageBox(std::wstring text, UINT type);
    virtual ~CMessageBox();
    CMessageBox(const CMessageBox&) = delete;
    CMessageBox& operator=(const CMessageBox&) = delete;

    // Runs the box modally over `owner` from the template in `module`; the dialog result, -1
    // when the dialog could not be created.
    INT_PTR DoModal(HINSTANCE module, HWND owner);

    // The buttons' results (0: the button does not exist).
    int RightResult() const { return rightResult_; }
    int LeftResult() const { return leftResult_; }

    // ILayerWindow
    int GetShowFrames() override { return 0; }
    void SetShowFrames(int) override {}
    HWND GetHWND() override { return dialog_; }
    void UpdateTooltip(int, const std::wstring&) override {}
    int SetLayerTimer(UINT id, UINT elapse) override;
    int KillLayerTimer(UINT id) override;
    BOOL PostLayerMessage(UINT msg, WPARAM wParam, LPARAM lParam, ILayerControl* sender) override;
    LRESULT SendLayerMessage(UINT msg, WPARAM wParam, LPARAM lParam,
                             ILayerControl* sender) override;
    BOOL InvalidateLayer(RECT* rect, int redrawBackground) override;

  private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
    // TRUE when handled, with `result` the message's result.
    BOOL ProcessWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void OnInitDialog();
    void BuildControls(const RECT& client);
    CLayerButtonCtrl* AddButton(int id, const RECT& rect, int imageId, int fontId, COLORREF color,
                                const wchar_t* text);
    void OnPaint();
    LRESULT OnNcHitTest(LPARAM lParam);
    void OnCommand(int id);
    void OnDestroy();
    int NextId() { return nextId_++; }

    HWND dialog_ = nullptr;
    CLayerControlRootView* rootView_;
    CLayerButtonCtrl* rightButton_ = nullptr;
    CLayerButtonCtrl* leftButton_ = nullptr;
    CLayerButtonCtrl* closeButton_ = nullptr;
    HDC memoryDc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    int needTrackMouse_ = 1;
    UINT type_;
    int rightResult_ = 0;
    int leftResult_ = 0;
    std::wstring text_;
    int nextId_ = 2000;
};

// Shows `text` in the box of `type` (ui::MessageBoxType) over the active window and answers the
// button pressed: IDOK, IDCANCEL, IDYES, IDNO, IDCLOSE for the close button. In a silent run
// nothing is shown and the answer is -1; -1 too when the box could not be shown.
int ShowMessageBox(const std::wstring& text, UINT type);
