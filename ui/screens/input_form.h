// What the phone and contact forms share without a window: the small view a form's window lends
// to the code that checks the input, sends it and reads the replies, and the mobile-number check.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "base/locker.h"

namespace ui {

// Shown in the error line when the mobile number does not pass IsMobileNumber.
inline constexpr wchar_t kRetypePhoneText[] = L"请重新输入手机号";

// Implemented by a form's window. Reply handling calls it on the HTTP library's thread; a click
// handler on the UI thread. The window passes the calls on to its own thread as it needs
// (FormViewRelay below does that).
class IInputFormView {
  public:
    // Shows `text` in the form's red error line.
    virtual void ShowError(const std::wstring& text) = 0;
    virtual void HideError() = 0;
    // Posts the host's message with `wParam` (and lParam 0) to the host window: the service
    // accepted what the form sent.
    virtual void NotifyHost(WPARAM wParam) = 0;

  protected:
    ~IInputFormView() = default;
};

// An IInputFormView for a form window that must touch its controls on its own thread only. Calls
// from any thread leave the error line's new state here and post `message` to the form window,
// whose handler takes the state (TakeErrorLine) and draws it; the host is told by a posted
// message straight away.
class FormViewRelay : public IInputFormView {
  public:
    FormViewRelay(HWND form, UINT message, HWND host, UINT hostMessage)
        : form_(form), message_(message), host_(host), hostMessage_(hostMessage) {}
    FormViewRelay(const FormViewRelay&) = delete;
    FormViewRelay& operator=(const FormViewRelay&) = delete;

    void ShowError(const std::wstring& text) override;
    void HideError() override;
    void NotifyHost(WPARAM wParam) override;

    struct ErrorLine {
        bool visible = false;
        std::wstring text;
    };
    // The error line as the latest call left it; for the form window's thread.
    ErrorLine TakeErrorLine();

  private:
    void SetErrorLine(bool visible, const std::wstring& text);

    HWND form_;
    UINT message_;
    HWND host_;
    UINT hostMessage_;
    _BaseModule::CCriticalSection lock_;
    ErrorLine errorLine_;
};

// A form field's text as the forms send it: in the thread's ANSI code page; characters the code
// page lacks become "?".
std::string AnsiText(std::wstring_view text);

// The whole of `phone`, in the ANSI code page, is a mainland mobile number:
// ^1(3\d|4[5-9]|5[0-35-9]|6[2567]|7[0-8]|8\d|9[0-35-9])\d{8}$ (ECMAScript).
bool IsMobileNumber(std::wstring_view phone);

}  // namespace ui
