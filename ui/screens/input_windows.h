// The two forms a tip window puts in front of itself: PhoneInputWnd (a phone number and an SMS
// code for free beans, in DynFeedbackWnd) and QuestionInputWnd (contact data for a call-back, in
// QuestionFeedbackWnd). Each is an owned popup over its host's top-left corner with real edit
// boxes hidden behind clickable boxes of its image; the work without the window (requests,
// replies, the token, the countdown) is PhoneForm's and ContactForm's. When the service accepts
// what a form sent, the form posts the host's message to the host.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "ui/layer/edit_ex.h"
#include "ui/layer/layer_controls.h"
#include "ui/layer/layer_window.h"
#include "ui/screens/contact_form.h"
#include "ui/screens/input_form.h"
#include "ui/screens/phone_form.h"

namespace ui {

// Posted by a form's relay to the form when the error line changed (on any thread).
constexpr UINT WM_FORM_ERROR_CHANGED = WM_APP + 0x4B;

// What both forms' windows share about their host: who it is, the message it is told, and the
// form's place over the host's top-left corner.
class FormHost {
  public:
    explicit FormHost(LayerWindowCore& form) : form_(form) {}

    void Set(HWND host, UINT message) {
        host_ = host;
        message_ = message;
    }
    HWND Host() const { return host_; }
    UINT Message() const { return message_; }

    // SetWindowPos to (x, y), keeping size and Z order.
    void MoveTo(int x, int y);
    // Keeps the form on the host's top-left corner, shown while the host is shown (and not
    // minimised) and the form is in front, hidden otherwise.
    void FollowHost(bool inFront);

  private:
    LayerWindowCore& form_;
    HWND host_ = nullptr;
    UINT message_ = 0;
};

// Puts what the relay holds on the error line (the form window's thread only).
void ShowErrorLine(FormViewRelay& relay, CLayerLabelCtrl* line);

// Control ids of the forms.
enum FormControlId : int {
    kPhoneBoxId = 202,
    kCodeBoxId = 203,
    kCodeButtonId = 204,
    kClaimButtonId = 205,
    kPhoneErrorId = 206,
    kCountdownId = 207,  // also the countdown's timer
    kContactPhoneBoxId = 202,
    kContactWeixinBoxId = 203,
    kContactQqBoxId = 204,
    kContactEmailBoxId = 205,
    kContactSubmitId = 206,
    kContactErrorId = 207,
    kContactCloseId = 208,
    kContactMinimizeId = 209,
};

}  // namespace ui

class PhoneInputWnd : public CLayerWindowBase<PhoneInputWnd, ui::PlainWinTraits> {
  public:
    PhoneInputWnd();
    ~PhoneInputWnd() override;

    // Creates the form owned by `host` over (6, 0, right, bottom); `hostMessage` is posted to the
    // host after a successful claim (wParam 1 when a login token was written now).
    HWND Create(HWND host, UINT hostMessage, int right, int bottom);
    void MoveTo(int x, int y) { host_.MoveTo(x, y); }
    void FollowHost(bool inFront) { host_.FollowHost(inFront); }
    void HideForm();

    BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              DWORD mapId = 0) override;
    void OnLayerCreate() override;
    void OnLayerDestroy() override;
    void OnLayerTimer(UINT id) override;
    void OnLayerLButtonDown(UINT flags, int x, int y) override;
    void DrawBackground(HDC hdc, const RECT& client) override;

    // What the form shows, for the host and for tests; null before the window exists.
    CEditEx& PhoneEdit() { return phone_; }
    CEditEx& CodeEdit() { return code_; }
    CLayerLabelCtrl* ErrorLine() const { return errorLine_; }
    CLayerButtonCtrl* CodeButton() const { return codeButton_; }
    CLayerLabelCtrl* CountdownLabel() const { return countdownLabel_; }

  private:
    void OnCommand(int id);
    void RequestCode();

    CEditEx phone_;
    CEditEx code_;
    ui::FormHost host_;
    // Made with the window: the relay posts to it. The form speaks to the relay until it is gone.
    std::unique_ptr<ui::FormViewRelay> relay_;
    std::unique_ptr<ui::PhoneForm> form_;
    ui::CodeCountdown countdown_;
    CLayerLabelCtrl* errorLine_ = nullptr;
    CLayerButtonCtrl* codeButton_ = nullptr;
    CLayerLabelCtrl* countdownLabel_ = nullptr;
};

class QuestionInputWnd : public CLayerWindowBase<QuestionInputWnd, ui::PlainWinTraits> {
  public:
    QuestionInputWnd();
    ~QuestionInputWnd() override;

    // Creates the form owned by `host` over (6, 0, right, bottom); `hostMessage` (wParam 0) is
    // posted to the host when the service accepted the contact data.
    HWND Create(HWND host, UINT hostMessage, int right, int bottom);
    void MoveTo(int x, int y) { host_.MoveTo(x, y); }
    void FollowHost(bool inFront) { host_.FollowHost(inFront); }
    void HideForm();

    BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              DWORD mapId = 0) override;
    void OnLayerCreate() override;
    void OnLayerDestroy() override;
    void DrawBackground(HDC hdc, const RECT& client) override;

    CEditEx& PhoneEdit() { return phone_; }
    CEditEx& WeixinEdit() { return weixin_; }
    CEditEx& EmailEdit() { return email_; }
    CEditEx& QqEdit() { return qq_; }
    CLayerLabelCtrl* ErrorLine() const { return errorLine_; }

  private:
    void OnCommand(int id);

    CEditEx phone_;
    CEditEx weixin_;
    CEditEx email_;
    CEditEx qq_;
    ui::FormHost host_;
    std::unique_ptr<ui::FormViewRelay> relay_;
    std::unique_ptr<ui::ContactForm> form_;
    CLayerLabelCtrl* errorLine_ = nullptr;
};
