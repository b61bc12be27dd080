// The contact form's work without its window: which input may be sent, the feedback request and
// its reply.
#pragma once

#include <string>

#include "report/http_library.h"
#include "ui/screens/input_form.h"

namespace ui {

inline constexpr wchar_t kNoContactText[] = L"请输入您的联系方式";

struct ContactInput {
    std::wstring phone;
    std::wstring weixin;
    std::wstring email;
    std::wstring qq;
};

// The submit rule: nothing entered at all is refused with kNoContactText; without a phone
// number the rest goes out as it is; a phone number must be a mobile number, else
// kRetypePhoneText. Answers the error line's text, empty when the input may be sent.
std::wstring CheckContact(const ContactInput& input);

class ContactForm : public IHttpTaskCallback {
  public:
    explicit ContactForm(IInputFormView& view) : view_(view) {}
    // Forgets the request first, so that a late reply touches nothing freed.
    ~ContactForm() { pending_.Reset(); }
    ContactForm(const ContactForm&) = delete;
    ContactForm& operator=(const ContactForm&) = delete;

    // The submit button: a refused input is shown in the error line; otherwise "phone",
    // "weixin", "qq" and "email" go out in the ANSI code page, replacing a submission still
    // pending (whose reply is then ignored), and the error line is left as it is. True when the
    // request went out.
    bool Submit(const ContactInput& input);
    void Cancel() { pending_.Reset(); }

    // A reply with a non-zero errno shows its "msg"; errno 0 tells the host (wParam 0). A
    // failed request shows nothing.
    void Notify(IHttpTask* task, const HttpTaskEvent* event) override;

  private:
    IInputFormView& view_;
    CPendingHttpTask pending_;
};

}  // namespace ui
