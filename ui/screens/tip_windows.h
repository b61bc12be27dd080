// The retention tip windows: the small skinned window the main window opens for the reason the
// user picked. CBaseTipWnd holds what all four share (frame, placement, close and minimise, the
// way back to the main window); each class adds its page content:
//   AdvFeedbackWnd       advertising has been switched off;
//   LostFeedbackWnd      lost beans come back after binding a phone and logging in again;
//   DynFeedbackWnd       free beans for a phone number (hosts PhoneInputWnd);
//   QuestionFeedbackWnd  a customer agent calls back (hosts QuestionInputWnd).
// The main window uses a tip window only through IBaseWnd: construct, SetMainWindow,
// SetPrevWindow, ShowWnd. Closing never destroys the window: it hides and posts
// WM_UNINSTALL_FLOW (2, 0) to the main window, which decides what follows.
#pragma once

#include <windows.h>

#include <memory>

#include "ui/layer/layer_controls.h"
#include "ui/layer/layer_window.h"
#include "ui/screens/main_rules.h"

class PhoneInputWnd;
class QuestionInputWnd;

namespace ui {

// Posted by an embedded input form to its tip window when the form's request succeeded.
constexpr UINT WM_TIP_INPUT_DONE = 0x4DC;

// Control ids of the tip windows.
enum TipControlId : int {
    kTipBackgroundId = 121,
    kTipCloseId = 122,
    kTipMinimizeId = 123,
    kTipActionId = 201,   // the page's main button
    kTipContentId = 202,  // the content group (page one)
    kTipSecondPageId = 203,
    kTipHidePageId = 205,
    kTipHotSpotId = 206,
    kTipLoginId = 207,
};

}  // namespace ui

class CBaseTipWnd : public ui::ChainedScreen<CBaseTipWnd, ui::PlainWinTraits> {
  public:
    CBaseTipWnd(int width, int height);
    ~CBaseTipWnd() override;

    // IBaseWnd. ShowWnd creates the window on first use, shows it and reports
    // "uninst_cancel_set" every time. DestroyWnd destroys the window; the object belongs to
    // whoever holds it (CreateTipWindow's unique_ptr).
    void ShowWnd() override;

    // The page content of the class, built after the frame.
    virtual void CreateContent() {}

    BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              DWORD mapId = 0) override;
    void OnLayerCreate() override;
    void OnLayerDestroy() override;
    void DrawBackground(HDC hdc, const RECT& client) override;

    int Width() const { return width_; }
    int Height() const { return height_; }
    HWND MainWindow() const { return mainWindow_; }
    // Null until the window exists.
    CLayerControlGroup* ContentGroup() const { return content_; }
    CLayerControlGroup* SecondGroup() const { return second_; }
    CLayerControlGroup* FrameGroup() const { return frame_; }

  protected:
    // The close action: hide, then post WM_UNINSTALL_FLOW (2, 0) to the main window.
    void CloseTip();
    // A command of the class's own page (not close or minimise); false when it is none.
    virtual bool OnTipCommand(int /*id*/) { return false; }
    // WM_TIP_INPUT_DONE from the embedded form.
    virtual void OnInputDone(WPARAM /*wParam*/) {}
    // WM_WINDOWPOSCHANGED, after the window moved or changed its visibility.
    virtual void OnTipPosChanged() {}
    // The result page of the classes with an embedded form: the window shrinks to 542 x 300, the
    // background follows and the content group appears. Nothing before the window exists.
    void ShowResultPage();

    CLayerControlGroup* content_ = nullptr;
    CLayerControlGroup* second_ = nullptr;

  private:
    int width_;
    int height_;
    CLayerControlGroup* frame_ = nullptr;
    CLayerImageCtrl* background_ = nullptr;
};

// Advertising has been switched off (542 x 280).
class AdvFeedbackWnd : public CBaseTipWnd {
  public:
    AdvFeedbackWnd();
    void CreateContent() override;

  protected:
    bool OnTipCommand(int id) override;
};

// Lost beans: bind a phone (page one), then log in again (page two) (542 x 415).
class LostFeedbackWnd : public CBaseTipWnd {
  public:
    LostFeedbackWnd();
    void CreateContent() override;

  protected:
    bool OnTipCommand(int id) override;
};

// Free beans for a phone number: PhoneInputWnd in front, then the result page (542 x 387).
class DynFeedbackWnd : public CBaseTipWnd {
  public:
    DynFeedbackWnd();
    ~DynFeedbackWnd() override;
    void CreateContent() override;
    PhoneInputWnd* Form() const { return form_.get(); }

  protected:
    bool OnTipCommand(int id) override;
    void OnInputDone(WPARAM wParam) override;
    void OnTipPosChanged() override;

  private:
    std::unique_ptr<PhoneInputWnd> form_;
};

// A call-back promise: QuestionInputWnd in front, then the result page (538 x 468).
class QuestionFeedbackWnd : public CBaseTipWnd {
  public:
    QuestionFeedbackWnd();
    ~QuestionFeedbackWnd() override;
    void CreateContent() override;
    QuestionInputWnd* Form() const { return form_.get(); }

  protected:
    bool OnTipCommand(int id) override;
    void OnInputDone(WPARAM wParam) override;
    void OnTipPosChanged() override;

  private:
    std::unique_ptr<QuestionInputWnd> form_;
};

// The tip window of a reason.
std::unique_ptr<CBaseTipWnd> CreateTipWindow(ui::TipWindow kind);
// The same by the main window's selected option (0 AdvFeedbackWnd, 1 LostFeedbackWnd,
// 2 DynFeedbackWnd, 3 QuestionFeedbackWnd); null for any other value.
std::unique_ptr<CBaseTipWnd> CreateTipWindow(int selectedOption);
