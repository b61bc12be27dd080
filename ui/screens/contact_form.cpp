/*
 * Checks the contact input, posts it to the feedback service through pending_, and turns the reply
 * into an error line or a host notice. Notify acts only on the task pending_ hands back as
 * finished, so a reply to a replaced or cancelled request does nothing.
 */
#include "ui/screens/contact_form.h"

#include "report/endpoints.h"
#include "report/json_reply.h"

namespace ui {

std::wstring CheckContact(const ContactInput& input) {
    // All four empty is the only refusal without a phone check; only a QQ number entered, for
    // instance, gets past this line.
    if (input.phone.empty() && input.weixin.empty() && input.email.empty() && input.qq.empty())
        return kNoContactText;
    // An empty phone skips the mobile check, so {phone "", email "a@b"} is sent as it is.
    if (input.phone.empty() || IsMobileNumber(input.phone))
        return {};
    return kRetypePhoneText;
}

bool ContactForm::Submit(const ContactInput& input) {
    std::wstring refusal = CheckContact(input);
    if (!refusal.empty()) {
        view_.ShowError(refusal);
        return false;
    }
    return StartHttpRequest(pending_, this, kHttpPost,
                            report::WebServiceUrl() + report::kAddFeedbackPath,
                            {HttpField::Narrow(L"phone", AnsiText(input.phone)),
                             HttpField::Narrow(L"weixin", AnsiText(input.weixin)),
                             HttpField::Narrow(L"qq", AnsiText(input.qq)),
                             HttpField::Narrow(L"email", AnsiText(input.email))});
}

void ContactForm::Notify(IHttpTask* task, const HttpTaskEvent* event) {
    HttpTaskPtr mine = pending_.TakeFinished(task, event);
    if (!mine || event->status != kHttpTaskSucceeded)
        return;
    report::ServiceReply reply =
        report::ReadServiceReply(std::string_view(event->body, event->bodyLength));
    if (reply.errorCode != 0)
        view_.ShowError(reply.message);
    else
        view_.NotifyHost(0);
}

}  // namespace ui
