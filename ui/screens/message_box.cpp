/*
 * Shows a skinned modal message box. DialogBoxParamW runs an empty dialog template, and the
 * dialog's messages go to a layer root view. The root view draws a background, a title, a message
 * line and up to three buttons into an off-screen bitmap. InvalidateLayer redraws that whole
 * bitmap, and WM_PAINT only copies it to the window. A button's WM_COMMAND ends the dialog with
 * that button's result, which ShowMessageBox returns. OnDestroy frees the GDI objects and any
 * queued redraw rectangles, and the destructor runs it once more.
 */
#include "ui/screens/message_box.h"

#include "base/log.h"
#include "ui/layer/draw.h"
#include "ui/layer/layer_window.h"
#include "ui/layer/skin.h"
#include "ui/screens/silent.h"

namespace {

// Skin ids of the box.
constexpr int kBackgroundImage = 244;
constexpr int kRightButtonImage = 237;
constexpr int kLeftButtonImage = 241;
constexpr int kCloseButtonImage = 238;
constexpr int kTextFont = 1010;
constexpr int kButtonFont = 1006;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kGrey = 0x888888;

// A button's result doubles as its control id, so the id that WM_COMMAND carries is already the
// dialog result to end with.
struct BoxButtons {
    const wchar_t* rightText;
    int rightResult;
    const wchar_t* leftText;  // null: no left button
    int leftResult;
};

// The answer buttons of a type; none for a type not in the table.
bool ButtonsOf(UINT type, BoxButtons& buttons) {
    // Only the low four bits pick the buttons and any higher bits are ignored: kBoxYesNo | 0x20
    // still gives "是" and "否".
    switch (type & 0xF) {
        case ui::kBoxOk:
            buttons = {L"确定", IDOK, nullptr, 0};
            return true;
        case ui::kBoxOkCancel:
            buttons = {L"取消", IDCANCEL, L"确定", IDOK};
            return true;
        case ui::kBoxYesNo:
            buttons = {L"是", IDYES, L"否", IDNO};
            return true;
        default:
            return false;
    }
}

// The cast to short keeps negative positions negative, as on a monitor left of or above the
// primary one, instead of turning them into large positive numbers.
int MouseX(LPARAM lParam) {
    return static_cast<short>(LOWORD(lParam));
}
int MouseY(LPARAM lParam) {
    return static_cast<short>(HIWORD(lParam));
}

}  // namespace

CMessageBox::CMessageBox(std::wstring text, UINT type)
    : rootView_(new CLayerControlRootView), type_(type), text_(std::move(text)) {}

// After the dialog has ended, dialog_ and the GDI handles are already null, so OnDestroy skips
// that clean-up here; the root view is released last.
CMessageBox::~CMessageBox() {
    OnDestroy();
    rootView_->Release();
}

INT_PTR CMessageBox::DoModal(HINSTANCE module, HWND owner) {
    return DialogBoxParamW(module, MAKEINTRESOURCEW(ui::kMessageBoxTemplateId), owner,
                           &CMessageBox::DialogProc, reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CMessageBox::DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Messages sent before WM_INITDIALOG find no object yet and get the default dialog handling.
    auto* self = reinterpret_cast<CMessageBox*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (msg == WM_INITDIALOG) {
        self = reinterpret_cast<CMessageBox*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        self->dialog_ = dialog;
    }
    if (!self)
        return FALSE;
    LRESULT result = 0;
    if (!self->ProcessWindowMessage(msg, wParam, lParam, result))
        return FALSE;
    // For WM_INITDIALOG the return value itself tells the system whether to set the focus; every
    // other result must go through DWLP_MSGRESULT, with TRUE returned.
    if (msg == WM_INITDIALOG)
        return result;
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, result);
    return TRUE;
}

BOOL CMessageBox::ProcessWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    int handled = 1;
    switch (msg) {
        case WM_INITDIALOG:
            OnInitDialog();
            result = TRUE;  // the system sets the focus
            return TRUE;
        case WM_PAINT:
            OnPaint();
            return TRUE;
        case WM_ERASEBKGND:
            result = 1;  // the whole client area is copied from the drawing
            return TRUE;
        case WM_NCHITTEST:
            result = OnNcHitTest(lParam);
            return TRUE;
        case WM_SETCURSOR:
            rootView_->OnSetCursor(reinterpret_cast<HWND>(wParam), LOWORD(lParam), HIWORD(lParam),
                                   &handled);
            result = handled ? TRUE : FALSE;
            return handled;
        case WM_TIMER:
            rootView_->OnTimer(static_cast<UINT>(wParam));
            return TRUE;
        case WM_MOUSEMOVE:
            // TrackMouseEvent reports once per request. The flag arms it on the first move after
            // the pointer enters and is set again on WM_MOUSELEAVE, so each visit gives one hover
            // and one leave notice.
            if (needTrackMouse_) {
                TRACKMOUSEEVENT track = {sizeof(track), TME_HOVER | TME_LEAVE, dialog_,
                                         HOVER_DEFAULT};
                TrackMouseEvent(&track);
                needTrackMouse_ = 0;
            }
            rootView_->OnMouseMove(static_cast<UINT>(wParam), MouseX(lParam), MouseY(lParam));
            return TRUE;
        case WM_MOUSEHOVER:
            rootView_->OnMouseEnter(static_cast<UINT>(wParam), MouseX(lParam), MouseY(lParam));
            return TRUE;
        case WM_MOUSELEAVE:
            rootView_->OnMouseLeave();
            needTrackMouse_ = 1;
            return TRUE;
        case WM_LBUTTONDOWN:
            // The capture keeps WM_LBUTTONUP coming to the box when the button is released outside
            // it, so the pressed control learns of the release.
            SetCapture(dialog_);
            rootView_->OnLButtonDown(static_cast<UINT>(wParam), MouseX(lParam), MouseY(lParam),
                                     &handled);
            return TRUE;
        case WM_LBUTTONUP:
            rootView_->OnLButtonUp(static_cast<UINT>(wParam), MouseX(lParam), MouseY(lParam),
                                   &handled);
            ReleaseCapture();
            return TRUE;
        case WM_COMMAND:
            OnCommand(LOWORD(wParam));
            return TRUE;
        case WM_CLOSE:
            EndDialog(dialog_, IDCLOSE);
            return TRUE;
        case WM_DESTROY:
            OnDestroy();
            return TRUE;
        default:
            return FALSE;
    }
}

void CMessageBox::OnInitDialog() {
    LONG exStyle = GetWindowLongW(dialog_, GWL_EXSTYLE);
    if (!(exStyle & WS_EX_TOOLWINDOW))  // no taskbar button
        SetWindowLongW(dialog_, GWL_EXSTYLE, exStyle | WS_EX_TOOLWINDOW);
    // The box is resized before the bitmap is made and before it is centred, so both use the final
    // size.
    SetWindowPos(dialog_, nullptr, 0, 0, ui::kMessageBoxWidth, ui::kMessageBoxHeight,
                 SWP_NOZORDER | SWP_NOMOVE);
    HDC windowDc = GetDC(dialog_);
    memoryDc_ = CreateCompatibleDC(windowDc);
    bitmap_ = CreateCompatibleBitmap(windowDc, ui::kMessageBoxWidth, ui::kMessageBoxHeight);
    ReleaseDC(dialog_, windowDc);
    // If either GDI object fails, nothing is selected; when there is no memory DC at all, painting
    // and redraws are skipped.
    if (memoryDc_ && bitmap_)
        oldBitmap_ = SelectObject(memoryDc_, bitmap_);
    ui::CenterWindowOn(dialog_, nullptr);
    RECT client;
    GetClientRect(dialog_, &client);
    rootView_->Create(dialog_, this, -1, client);
    BuildControls(client);
    InvalidateLayer(nullptr, 1);
}

CLayerButtonCtrl* CMessageBox::AddButton(int id, const RECT& rect, int imageId, int fontId,
                                         COLORREF color, const wchar_t* text) {
    auto* button = new CLayerButtonCtrl;
    button->Create(dialog_, this, id, rect);
    button->SetImage(ui::GetImage(imageId));
    if (fontId)
        button->SetFont(ui::GetFont(fontId));
    button->SetTextColor(color, 0);
    if (text)
        button->SetText(text, 0);
    rootView_->AddChild(button);
    return button;
}

void CMessageBox::BuildControls(const RECT& client) {
    auto* background = new CLayerImageCtrl;
    background->Create(dialog_, this, NextId(), client);
    background->SetImage(ui::GetImage(kBackgroundImage), 0);
    rootView_->AddChild(background);

    auto* title = new CLayerLabelCtrl;
    title->Create(dialog_, this, NextId(), 50, 0, 200, 50);
    title->SetText(L"Kesti壁纸卸载", 0);
    title->SetFont(ui::GetFont(kTextFont));
    title->SetTextColor(kWhite, 0);
    title->SetTextFormat(ui::kTextVCenter);
    rootView_->AddChild(title);

    auto* message = new CLayerLabelCtrl;
    message->Create(dialog_, this, NextId(), 0, 110, client.right - client.left, 32);
    message->SetText(text_, 0);
    message->SetFont(ui::GetFont(kTextFont));
    message->SetTextColor(kGrey, 0);
    message->SetTextFormat(ui::kTextHCenter);
    rootView_->AddChild(message);

    BoxButtons buttons;
    if (ButtonsOf(type_, buttons)) {
        // The right button is 106 by 40 and sits 20 pixels in from the right and bottom edges; in
        // a client 542 wide it spans x 416 to 522.
        RECT right = {client.right - 126, client.bottom - 60, client.right - 20,
                      client.bottom - 20};
        rightResult_ = buttons.rightResult;
        rightButton_ = AddButton(rightResult_, right, kRightButtonImage, kButtonFont, kWhite,
                                 buttons.rightText);
        if (buttons.leftText) {
            RECT left = right;
            // The left button moves left by one button width plus a 20-pixel gap: from 416–522 it
            // lands at 290–396.
            OffsetRect(&left, -((right.right - right.left) + 20), 0);
            leftResult_ = buttons.leftResult;
            leftButton_ = AddButton(leftResult_, left, kLeftButtonImage, kButtonFont, kGrey,
                                    buttons.leftText);
        }
    }
    RECT close = {client.right - 38, 16, client.right - 20, 34};
    closeButton_ = AddButton(ui::kMessageBoxCloseId, close, kCloseButtonImage, 0, kWhite, nullptr);
}

void CMessageBox::OnPaint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(dialog_, &paint);
    if (memoryDc_)
        BitBlt(dc, 0, 0, ui::kMessageBoxWidth, ui::kMessageBoxHeight, memoryDc_, 0, 0, SRCCOPY);
    EndPaint(dialog_, &paint);
}

LRESULT CMessageBox::OnNcHitTest(LPARAM lParam) {
    // WM_NCHITTEST gives screen coordinates, so the point is converted before the control lookup.
    POINT point = {MouseX(lParam), MouseY(lParam)};
    ScreenToClient(dialog_, &point);
    ILayerControl* control = rootView_->ChildFromPoint(point.x, point.y);
    // The box is dragged by its background.
    return control && !control->IsMouseThrough() ? HTCLIENT : HTCAPTION;
}

void CMessageBox::OnCommand(int id) {
    if (id == ui::kMessageBoxCloseId) {
        EndDialog(dialog_, IDCLOSE);
        return;
    }
    // The >= 1 checks stop an unset result of 0 from matching. Any other id is ignored, and the
    // box stays open.
    if ((leftResult_ >= 1 && id == leftResult_) || (rightResult_ >= 1 && id == rightResult_))
        EndDialog(dialog_, id);
}

void CMessageBox::OnDestroy() {
    if (dialog_) {
        MSG queued;
        // Redraw requests never outlive the box (their rectangles are freed here).
        while (PeekMessageW(&queued, dialog_, WM_LAYER_REDRAW, WM_LAYER_REDRAW, PM_REMOVE))
            delete reinterpret_cast<RECT*>(queued.lParam);
    }
    rootView_->OnDestroy();
    rightButton_ = leftButton_ = closeButton_ = nullptr;
    if (memoryDc_) {
        // The original bitmap goes back into the DC first, so the box's bitmap is no longer
        // selected when DeleteObject frees it.
        SelectObject(memoryDc_, oldBitmap_);
        DeleteDC(memoryDc_);
        memoryDc_ = nullptr;
    }
    if (bitmap_) {
        DeleteObject(bitmap_);
        bitmap_ = nullptr;
    }
    dialog_ = nullptr;
}

int CMessageBox::SetLayerTimer(UINT id, UINT elapse) {
    // Once dialog_ is cleared, timer calls and messages answer 0 or FALSE, so a control that calls
    // in after OnDestroy reaches no window.
    return dialog_ && SetTimer(dialog_, id, elapse, nullptr) ? 1 : 0;
}

int CMessageBox::KillLayerTimer(UINT id) {
    return dialog_ && KillTimer(dialog_, id) ? 1 : 0;
}

BOOL CMessageBox::PostLayerMessage(UINT msg, WPARAM wParam, LPARAM lParam, ILayerControl*) {
    return dialog_ ? PostMessageW(dialog_, msg, wParam, lParam) : FALSE;
}

LRESULT CMessageBox::SendLayerMessage(UINT msg, WPARAM wParam, LPARAM lParam, ILayerControl*) {
    return dialog_ ? SendMessageW(dialog_, msg, wParam, lParam) : 0;
}

BOOL CMessageBox::InvalidateLayer(RECT* rect, int) {
    delete rect;  // the whole drawing is made again; it is small
    if (!memoryDc_)
        return FALSE;
    // Start from a plain page, so that what has alpha is not blended over its last drawing.
    RECT all = {0, 0, ui::kMessageBoxWidth, ui::kMessageBoxHeight};
    ui::FillAlphaRect(memoryDc_, all, 0xFFFFFF, 255);
    rootView_->Paint(memoryDc_);
    // The erase that TRUE asks for is answered by WM_ERASEBKGND without drawing, so WM_PAINT just
    // copies the new bitmap.
    InvalidateRect(dialog_, nullptr, TRUE);
    return TRUE;
}

int ShowMessageBox(const std::wstring& text, UINT type) {
    if (IsSilentRun())
        return -1;  // message boxes are off in a silent run
    Log(L"message box: %s", text.c_str());
    CMessageBox box(text, type);
    INT_PTR result = box.DoModal(GetModuleHandleW(nullptr), GetActiveWindow());
    // DialogBoxParamW answers -1 when the dialog cannot be created, and GetLastError then tells
    // why.
    if (result == -1)
        Log(L"the message box could not be shown (error %u): %s", GetLastError(), text.c_str());
    return static_cast<int>(result);
}
