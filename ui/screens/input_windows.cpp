#include "ui/screens/input_windows.h"

#include "ui/layer/draw.h"
#include "ui/layer/skin.h"
#include "ui/screens/screen_controls.h"
#include "ui/screens/tip_windows.h"

namespace ui {

// ---- FormHost ----

void FormHost::MoveTo(int x, int y) {
    if (form_.IsWindow())
        SetWindowPos(form_.Hwnd(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void FormHost::FollowHost(bool inFront) {
    if (!form_.IsWindow() || !host_)
        return;
    RECT host;
    if (GetWindowRect(host_, &host))
        MoveTo(host.left, host.top);
    // An owned popup stays up when its owner is hidden: it follows the host by hand.
    bool show = inFront && IsWindowVisible(host_) && !IsIconic(host_);
    if (show != (IsWindowVisible(form_.Hwnd()) != FALSE))
        ShowWindow(form_.Hwnd(), show ? SW_SHOWNA : SW_HIDE);
}

void ShowErrorLine(FormViewRelay& relay, CLayerLabelCtrl* line) {
    FormViewRelay::ErrorLine error = relay.TakeErrorLine();
    if (!line)
        return;
    if (error.visible)
        line->SetText(error.text, 1);
    line->SetVisible(error.visible ? 1 : 0, 1);
}

}  // namespace ui

namespace {

using namespace ui;

// Shows an edit hidden behind its box and gives it the keyboard.
void OpenEdit(CEditEx& edit) {
    if (!edit.Hwnd())
        return;
    ShowWindow(edit.Hwnd(), SW_SHOWNA);
    SetFocus(edit.Hwnd());
}

// A clickable box without an image over the hint of an edit.
CLayerButtonCtrl* AddBox(CLayerControlGroup* parent, ILayerWindow* owner, int id, int x, int y,
                         int width, int height) {
    CLayerButtonCtrl* box = AddButton(parent, owner, id, x, y, width, height, 0);
    box->SetTextFormat(0);
    return box;
}

}  // namespace

// ---- PhoneInputWnd ----

void PhoneInputWnd::OnLayerCreate() {
    MakeForm();
    RECT client;
    GetClientRect(Hwnd(), &client);
    int width = client.right - client.left, height = client.bottom - client.top;
    CLayerControlGroup* root = AddGroup(GetRootView(), this, NextControlId(), 0, 0, width, height);
    root->SetBkColor(kWhite, 0);
    AddImage(root, this, NextControlId(), 0, 0, width, height, 319);
    AddBox(root, this, kPhoneBoxId, 130, 130, 278, 40);
    AddBox(root, this, kCodeBoxId, 130, 190, 278, 40);
    CreateFormEdit(phone_, Hwnd(), RECT{155, 142, 400, 167}, 15);
    CreateFormEdit(code_, Hwnd(), RECT{155, 198, 335, 225}, 15);
    errorLine_ =
        AddLabel(root, this, kPhoneErrorId, 130, 240, 300, 20, L"", 0, kErrorRed, kSmallFont);
    codeButton_ = AddTextButton(root, this, kCodeButtonId, 335, 188, 75, 41, 0, L"获取验证码",
                                kButtonCaptionFormat, kButtonFont, 0xFFC44C);
    codeButton_->SetControlCursor(GetSkinCursor(kHandCursorId));
    countdownLabel_ = AddLabel(root, this, kCountdownId, 335, 188, 75, 41, L"",
                               kTextHCenter | kTextVCenter, 0xFFC44C, kSmallFont);
    countdownLabel_->SetVisible(0, 0);
    AddTextButton(root, this, kClaimButtonId, 123, 270, 296, 41, kWideButtonImage, L"领取壁纸豆",
                  kButtonCaptionFormat, kTextFont, kWhite);
}

void PhoneInputWnd::OnLayerDestroy() {
    InputFormWindow::OnLayerDestroy();
    codeButton_ = nullptr;
    countdownLabel_ = nullptr;
}

void PhoneInputWnd::OnCommand(int id) {
    switch (id) {
        case kPhoneBoxId:
            OpenEdit(phone_);
            break;
        case kCodeBoxId:
            OpenEdit(code_);
            break;
        case kCodeButtonId:
            RequestCode();
            break;
        case kClaimButtonId:
            if (form_)
                form_->Claim(phone_.GetText(), code_.GetText());
            break;
        default:
            break;
    }
}

void PhoneInputWnd::RequestCode() {
    if (!form_ || !form_->RequestCode(phone_.GetText()))
        return;
    // A new wait of a full minute, the first tick one second from now.
    KillLayerTimer(kCountdownId);
    countdown_.Start();
    SetLayerTimer(kCountdownId, CodeCountdown::kTickMs);
}

void PhoneInputWnd::OnLayerTimer(UINT id) {
    if (id != kCountdownId || !countdownLabel_ || !codeButton_)
        return;
    std::wstring label;
    if (countdown_.Tick(label)) {
        countdownLabel_->SetText(label, 1);
        countdownLabel_->SetVisible(1, 1);
        codeButton_->SetVisible(0, 1);
    } else {
        countdownLabel_->SetVisible(0, 1);
        codeButton_->SetVisible(1, 1);
        KillLayerTimer(kCountdownId);
    }
}

void PhoneInputWnd::OnLayerLButtonDown(UINT, int, int) {
    // A click beside the phone box gives the box's hint back when nothing was typed.
    if (phone_.Hwnd() && GetWindowTextLengthW(phone_.Hwnd()) == 0)
        ShowWindow(phone_.Hwnd(), SW_HIDE);
}

// ---- QuestionInputWnd ----

void QuestionInputWnd::OnLayerCreate() {
    MakeForm();
    RECT client;
    GetClientRect(Hwnd(), &client);
    int width = client.right - client.left, height = client.bottom - client.top;
    CLayerControlGroup* root = GetRootView();
    AddImage(root, this, NextControlId(), 0, 0, width, height, 322);
    AddBox(root, this, kContactPhoneBoxId, 130, 155, 278, 40);
    AddBox(root, this, kContactWeixinBoxId, 130, 210, 278, 40);
    AddBox(root, this, kContactEmailBoxId, 130, 265, 278, 40);
    AddBox(root, this, kContactQqBoxId, 130, 320, 278, 40);
    CreateFormEdit(phone_, Hwnd(), RECT{180, 183, 365, 205}, 15);
    CreateFormEdit(weixin_, Hwnd(), RECT{180, 236, 365, 263}, 200);
    CreateFormEdit(email_, Hwnd(), RECT{180, 290, 365, 309}, 200);
    CreateFormEdit(qq_, Hwnd(), RECT{180, 342, 365, 365}, 200);
    // The error line starts a few pixels below the last field's frame, which reaches down to 369
    // around the QQ edit.
    errorLine_ =
        AddLabel(root, this, kContactErrorId, 130, 373, 300, 20, L"", 0, kErrorRed, kSmallFont);
    errorLine_->SetVisible(0, 0);
    AddTextButton(root, this, kContactSubmitId, 186, 401, 170, 44, kWideButtonImage, L"提交",
                  kButtonCaptionFormat, kTextFont, kWhite);
    AddButton(root, this, kContactCloseId, width - 28, 16, 18, 18, kCloseButtonImage);
    AddButton(root, this, kContactMinimizeId, width - 60, 22, 20, 6, kMinimizeButtonImage);
}

void QuestionInputWnd::OnCommand(int id) {
    switch (id) {
        case kContactPhoneBoxId:
            OpenEdit(phone_);
            break;
        case kContactWeixinBoxId:
            OpenEdit(weixin_);
            break;
        case kContactEmailBoxId:
            OpenEdit(email_);
            break;
        case kContactQqBoxId:
            OpenEdit(qq_);
            break;
        case kContactSubmitId:
            if (form_)
                form_->Submit(ContactInput{phone_.GetText(), weixin_.GetText(), email_.GetText(),
                                           qq_.GetText()});
            break;
        case kContactCloseId:
            // Closing the contact form ends the program at once, without the questionnaire or
            // another report: it is the host tip window's own close, which ends the flow. Not
            // ExitProcess: that would skip the end of the run, and the running copy's folder
            // would stay in the user's temporary folder.
            if (host_.Host())
                PostMessageW(host_.Host(), WM_COMMAND, MAKEWPARAM(kTipCloseId, 0), 0);
            break;
        case kContactMinimizeId:
            if (host_.Host())
                ShowWindow(host_.Host(), SW_MINIMIZE);
            break;
        default:
            break;
    }
}
