/*
 * Attaches to a system EDIT by replacing its window procedure and storing the object pointer in a
 * window property, so the static SubclassProc can find the object for each message. Each message
 * goes first to ProcessWindowMessage, which paints the hint, reports characters and handles focus,
 * and returns FALSE for anything the original procedure should handle through CallEdit. Create or
 * SubclassWindow must succeed before the other calls act on a window. WM_NCDESTROY or the
 * destructor restores the original procedure, and a window already carrying the property is
 * refused, so one object at most is attached to an edit.
 */
#include "ui/layer/edit_ex.h"

namespace {

// The window property that leads from an edit to its CEditEx.
constexpr wchar_t kSelfProperty[] = L"ui.CEditEx";

}  // namespace

CEditEx::~CEditEx() {
    // Restores the original procedure if the window still exists, so no message can reach a
    // deleted object.
    Unsubclass();
}

HWND CEditEx::Create(HWND parent, const RECT& rect, int id, DWORD editStyle) {
    // One window per object: a second Create fails while one is attached.
    if (hwnd_)
        return nullptr;
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE));
    HWND edit =
        CreateWindowExW(0, L"EDIT", L"", kStyle | editStyle, rect.left, rect.top,
                        rect.right - rect.left, rect.bottom - rect.top, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (!edit)
        return nullptr;
    // A failed subclass destroys the new edit so the caller never gets an unattached window.
    if (!SubclassWindow(edit)) {
        ::DestroyWindow(edit);
        return nullptr;
    }
    return edit;
}

bool CEditEx::SubclassWindow(HWND edit) {
    if (hwnd_ || !IsWindow(edit) || GetPropW(edit, kSelfProperty))
        return false;
    // The property is set before the procedure is swapped, so the first message through
    // SubclassProc already finds the object.
    if (!SetPropW(edit, kSelfProperty, this))
        return false;
    hwnd_ = edit;
    // SetWindowLongPtrW returns the previous procedure, which CallEdit forwards to from then on.
    editProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CEditEx::SubclassProc)));
    return true;
}

void CEditEx::Unsubclass() {
    if (!hwnd_)
        return;
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editProc_));
    RemovePropW(hwnd_, kSelfProperty);
    hwnd_ = nullptr;
}

void CEditEx::DestroyWindow() {
    if (hwnd_)
        ::DestroyWindow(hwnd_);
}

void CEditEx::SetHint(const std::wstring& hint, int hintWhileFocused) {
    hint_ = hint;
    hintWhileFocused_ = hintWhileFocused;
    if (hwnd_)
        InvalidateRect(hwnd_, nullptr, FALSE);
}

std::wstring CEditEx::GetText() const {
    if (!hwnd_)
        return std::wstring();
    int length = GetWindowTextLengthW(hwnd_);
    // The extra character holds the terminator GetWindowTextW writes; the resize then trims to the
    // count actually copied, e.g. "abc" gives a buffer of 4 resized to 3.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(hwnd_, text.data(), length + 1)));
    return text;
}

bool CEditEx::ShowsHint() const {
    if (!hwnd_ || hint_.empty() || GetWindowTextLengthW(hwnd_) > 0)
        return false;
    // With text empty and a hint set, the hint shows whenever the edit lacks focus, and while
    // focused only when hintWhileFocused_ is nonzero.
    return GetFocus() != hwnd_ || hintWhileFocused_;
}

LRESULT CALLBACK CEditEx::SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CEditEx*>(GetPropW(hwnd, kSelfProperty));
    // Without the property there is no object to route to, so default handling is used.
    if (!self)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    // The original procedure is restored and the property removed before the edit's last message
    // is forwarded; OnFinalMessage runs after it, and nothing touches the object once it returns.
    if (msg == WM_NCDESTROY) {
        WNDPROC edit = self->editProc_;
        self->Unsubclass();
        LRESULT result = CallWindowProcW(edit, hwnd, msg, wParam, lParam);
        self->OnFinalMessage(hwnd);
        return result;
    }
    LRESULT result = 0;
    if (self->ProcessWindowMessage(hwnd, msg, wParam, lParam, result))
        return result;
    return self->CallEdit(msg, wParam, lParam);
}

LRESULT CEditEx::CallEdit(UINT msg, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcW(editProc_, hwnd_, msg, wParam, lParam);
}

BOOL CEditEx::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                   DWORD) {
    BOOL handled = TRUE;
    switch (msg) {
        case WM_ERASEBKGND:
            // Returning 1 reports the background as erased without painting it.
            result = 1;
            break;  // the edit or the hint paints everything
        case WM_PAINT:
            // When the hint is not due, FALSE hands WM_PAINT to the edit, which draws the text and
            // caret.
            if (!ShowsHint())
                return FALSE;
            result = OnPaint();
            break;
        case WM_CHAR:
            result = OnChar(wParam, lParam, handled);
            break;
        case WM_SETFOCUS:
            result = OnSetFocus(wParam, lParam);
            break;
        case WM_KILLFOCUS:
            OnKillFocus();
            return FALSE;  // the edit handles the focus change as usual
        default:
            return FALSE;
    }
    return handled;
}

LRESULT CEditEx::OnPaint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd_, &paint);
    RECT client;
    GetClientRect(hwnd_, &client);
    auto font = reinterpret_cast<HFONT>(SendMessageW(hwnd_, WM_GETFONT, 0, 0));
    if (!font)
        font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HGDIOBJ oldFont = SelectObject(dc, font);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    // The parent answers WM_CTLCOLOREDIT as for a normal edit, giving the background brush; the
    // hint colour is then set over whatever text colour it chose.
    auto brush = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(hwnd_), WM_CTLCOLOREDIT,
                                                       reinterpret_cast<WPARAM>(dc),
                                                       reinterpret_cast<LPARAM>(hwnd_)));
    if (brush)
        FillRect(dc, &client, brush);
    COLORREF oldColor = SetTextColor(dc, kHintColor);
    DrawTextW(dc, hint_.c_str(), -1, &client, DT_VCENTER);
    // The DC's colour, mode and font are put back in reverse order of change before EndPaint.
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
    EndPaint(hwnd_, &paint);
    return 0;
}

LRESULT CEditEx::OnChar(WPARAM wParam, LPARAM lParam, BOOL& handled) {
    // Posted for every character, Enter included, so the parent receives it after this message has
    // been handled.
    PostMessageW(GetParent(hwnd_), WM_EDIT_CHAR, reinterpret_cast<WPARAM>(hwnd_), 0);
    if (wParam != VK_RETURN) {
        handled = FALSE;  // typed into the edit as usual
        return 0;
    }
    if (keyListener_)
        keyListener_->OnEditEnter(this);
    (void)lParam;
    return 0;  // the edit never sees Enter
}

LRESULT CEditEx::OnSetFocus(WPARAM wParam, LPARAM lParam) {
    // The edit handles focus first; the repaint below runs after its own drawing.
    LRESULT result = CallEdit(WM_SETFOCUS, wParam, lParam);
    // Wine's single-line edit repaints itself on focus without WM_PAINT, wiping the hint;
    // invalidating after its own handling brings the hint back.
    if (GetWindowTextLengthW(hwnd_) == 0 && !hint_.empty())
        InvalidateRect(hwnd_, nullptr, FALSE);
    return result;
}

void CEditEx::OnKillFocus() {
    // Hidden only when empty, so a typed value stays visible after focus leaves.
    if (GetWindowTextLengthW(hwnd_) == 0)
        ShowWindow(hwnd_, SW_HIDE);
}
