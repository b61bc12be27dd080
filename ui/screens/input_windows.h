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

#include "ui/layer/draw.h"
#include "ui/layer/edit_ex.h"
#include "ui/layer/layer_controls.h"
#include "ui/layer/layer_window.h"
#include "ui/screens/contact_form.h"
#include "ui/screens/input_form.h"
#include "ui/screens/phone_form.h"
#include "ui/screens/screen_controls.h"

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

// What both forms' windows share: their host and place over it, the relay that brings the form's
// replies to this window's thread, the form itself, the error line, the white background, and
// the messages every form answers alike. T handles its commands in OnCommand.
template <class T, class Form>
class InputFormWindow : public CLayerWindowBase<T, PlainWinTraits> {
    using Base = CLayerWindowBase<T, PlainWinTraits>;

  public:
    InputFormWindow() : host_(*this) {}
    ~InputFormWindow() override {
        form_.reset();  // no reply reaches the relay from here on
    }

    // Creates the form owned by `host` over (6, 0, right, bottom); `hostMessage` is what the
    // host is told when the service accepted what the form sent.
    HWND Create(HWND host, UINT hostMessage, int right, int bottom) {
        host_.Set(host, hostMessage);
        RECT place = {6, 0, right, bottom};
        return Base::Create(host, &place, L"", kScreenStyle, 0);
    }
    void MoveTo(int x, int y) { host_.MoveTo(x, y); }
    void FollowHost(bool inFront) { host_.FollowHost(inFront); }
    void HideForm() {
        if (this->IsWindow())
            ShowWindow(this->Hwnd(), SW_HIDE);
    }
    // The red line under the boxes; null before the window exists.
    CLayerLabelCtrl* ErrorLine() const { return errorLine_; }

    BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              DWORD mapId = 0) override {
        if (Base::ProcessWindowMessage(hwnd, msg, wParam, lParam, result, mapId))
            return TRUE;
        switch (msg) {
            case WM_COMMAND:
                OnCommand(LOWORD(wParam));
                break;
            case WM_FORM_ERROR_CHANGED:
                if (relay_)
                    ShowErrorLine(*relay_, errorLine_);
                break;
            case WM_EDIT_CHAR:
                break;  // the form checks its boxes only when a button is pressed
            default:
                return FALSE;
        }
        result = 0;
        return TRUE;
    }
    void OnLayerDestroy() override { errorLine_ = nullptr; }
    void DrawBackground(HDC hdc, const RECT& client) override {
        FillAlphaRect(hdc, client, kWhite, kDrawAlpha);
    }

  protected:
    // A new relay and form for a new window (the relay posts to the window).
    void MakeForm() {
        form_.reset();
        relay_ = std::make_unique<FormViewRelay>(this->Hwnd(), WM_FORM_ERROR_CHANGED, host_.Host(),
                                                 host_.Message());
        form_ = std::make_unique<Form>(*relay_);
    }
    virtual void OnCommand(int id) = 0;

    FormHost host_;
    // Made with the window. The form speaks to the relay until it is gone.
    std::unique_ptr<FormViewRelay> relay_;
    std::unique_ptr<Form> form_;
    CLayerLabelCtrl* errorLine_ = nullptr;
};

}  // namespace ui

// The host's message goes out after a successful claim (wParam 1 when a login token was written
// now).
class PhoneInputWnd : public ui::InputFormWindow<PhoneInputWnd, ui::PhoneForm> {
  public:
    void OnLayerCreate() override;
    void OnLayerDestroy() override;
    void OnLayerTimer(UINT id) override;
    void OnLayerLButtonDown(UINT flags, int x, int y) override;

    // What the form shows, for the host and for tests; null before the window exists.
    CEditEx& PhoneEdit() { return phone_; }
    CEditEx& CodeEdit() { return code_; }
    CLayerButtonCtrl* CodeButton() const { return codeButton_; }
    CLayerLabelCtrl* CountdownLabel() const { return countdownLabel_; }

  private:
    void OnCommand(int id) override;
    void RequestCode();

    CEditEx phone_;
    CEditEx code_;
    ui::CodeCountdown countdown_;
    CLayerButtonCtrl* codeButton_ = nullptr;
    CLayerLabelCtrl* countdownLabel_ = nullptr;
};

// The host's message (wParam 0) goes out when the service accepted the contact data.
class QuestionInputWnd : public ui::InputFormWindow<QuestionInputWnd, ui::ContactForm> {
  public:
    void OnLayerCreate() override;

    CEditEx& PhoneEdit() { return phone_; }
    CEditEx& WeixinEdit() { return weixin_; }
    CEditEx& EmailEdit() { return email_; }
    CEditEx& QqEdit() { return qq_; }

  private:
    void OnCommand(int id) override;

    CEditEx phone_;
    CEditEx weixin_;
    CEditEx email_;
    CEditEx qq_;
};
