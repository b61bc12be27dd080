/*
 * Runs the phone form's logic apart from its window: the code button's countdown, the SMS-code and
 * claim POST requests to the web service, and the handling of their replies. Notify is the one
 * entry point for finished requests. It routes each request to OnCodeReply or OnClaimReply by the
 * pending slot it belongs to. A successful claim reports a statistic and writes the login token
 * when none is stored. It then passes the outcome of that write to the host view as a WPARAM.
 */
#include "ui/screens/phone_form.h"

#include <shlobj.h>

#include <cJSON.h>

#include "base/crypto.h"
#include "base/log.h"
#include "base/path.h"
#include "base/strings.h"
#include "product/product_info.h"
#include "report/endpoints.h"
#include "report/json_reply.h"
#include "report/statistic.h"

namespace ui {
namespace {

constexpr wchar_t kLoginSection[] = L"login";
constexpr DWORD kTokenChars = 1024;
constexpr size_t kCodeChars = 400;

}  // namespace

bool CodeCountdown::Tick(std::wstring& label) {
    // Tick counts down before it checks. After Start, the first tick shows "59s后可点"; the sixtieth
    // reaches 0, resets to 60 and answers false.
    if (--left_ <= 0) {
        left_ = kSeconds;
        return false;
    }
    label = base::Format(32, L"%ds后可点", left_);
    return true;
}

ClaimReply ReadClaimReply(std::string_view body) {
    ClaimReply reply;
    cJSON* root = cJSON_ParseWithLength(body.data(), body.size());
    // An unparsable or non-object body keeps errorCode at 1, and a missing "errno" also defaults
    // to 1, so such a claim counts as failed.
    if (cJSON_IsObject(root)) {
        reply.errorCode = report::JsonInt(root, "errno", 1);
        reply.message = base::FromUtf8(report::JsonString(root, "msg", ""));
        const cJSON* data = cJSON_GetObjectItemCaseSensitive(root, "data");
        if (cJSON_IsObject(data)) {
            reply.hasData = true;
            reply.accountId = report::JsonString(data, "openid_encrypt_self", "");
            reply.accountKey = report::JsonString(data, "openkey", "");
        }
    }
    cJSON_Delete(root);
    return reply;
}

std::wstring LoginSettingsFile() {
    std::wstring appData = path::SpecialFolder(CSIDL_APPDATA);
    // Without an application data folder the path is empty, and StoreLoginToken then writes
    // nothing.
    if (appData.empty())
        return {};
    return path::Join(path::Join(appData, product::kUserDataFolder), product::kSettingsFile);
}

std::string EncryptLoginToken(std::string_view accountId) {
    std::string encrypted = crypto::BlowfishEncrypt(product::kLoginTokenKey, accountId);
    return encrypted.empty() ? std::string() : crypto::Base64Encode(encrypted);
}

WPARAM StoreLoginToken(const std::wstring& settingsFile, const ClaimReply& reply) {
    if (settingsFile.empty())
        return 0;
    // The existing token is checked before the reply, so a file that already holds one is left
    // untouched even when the reply has data.
    wchar_t existing[kTokenChars] = {};
    GetPrivateProfileStringW(kLoginSection, L"token", L"", existing, kTokenChars,
                             settingsFile.c_str());
    // The user is signed in already: that account stays.
    if (existing[0] != L'\0')
        return 0;
    if (!reply.hasData)
        return 0;
    std::string token = EncryptLoginToken(reply.accountId);
    if (token.empty())
        Log(L"PhoneInputWnd::ParseData token encrypt fail");
    // CreateDirectoryW makes only the last folder level. A failure, for example because the folder
    // exists, is ignored and the writes go ahead.
    CreateDirectoryW(path::DirName(settingsFile).c_str(), nullptr);
    WritePrivateProfileStringW(kLoginSection, L"token", base::FromUtf8(token).c_str(),
                               settingsFile.c_str());
    WritePrivateProfileStringW(kLoginSection, L"token_key",
                               base::FromUtf8(reply.accountKey).c_str(), settingsFile.c_str());
    return 1;
}

PhoneForm::PhoneForm(IInputFormView& view, std::wstring settingsFile)
    : view_(view), settingsFile_(std::move(settingsFile)) {}

PhoneForm::~PhoneForm() {
    Cancel();
}

bool PhoneForm::AcceptPhone(std::wstring_view phone) {
    if (IsMobileNumber(phone))
        return true;
    view_.ShowError(kRetypePhoneText);
    return false;
}

bool PhoneForm::RequestCode(std::wstring_view phone) {
    view_.HideError();
    if (!AcceptPhone(phone))
        return false;
    // The answer is true once the number is accepted, whatever StartHttpRequest does, so the
    // window starts the countdown either way.
    StartHttpRequest(sms_, this, kHttpPost, report::WebServiceUrl() + report::kSendSmsCodePath,
                     {HttpField::Narrow(L"phone", AnsiText(phone))});
    return true;
}

bool PhoneForm::Claim(std::wstring_view phone, std::wstring_view code) {
    // The click is reported before validation, so refused numbers count as clicks too.
    CStatistic::Instance()->Report(L"get_bean_click", nullptr, false);
    view_.HideError();
    if (!AcceptPhone(phone))
        return false;
    // substr caps the code at 400 characters and leaves a shorter code as it is.
    return StartHttpRequest(claim_, this, kHttpPost,
                            report::WebServiceUrl() + report::kClaimBeansPath,
                            {HttpField::Narrow(L"phone", AnsiText(phone)),
                             HttpField::Narrow(L"code", AnsiText(code.substr(0, kCodeChars)))});
}

void PhoneForm::Cancel() {
    sms_.Reset();
    claim_.Reset();
}

void PhoneForm::Notify(IHttpTask* task, const HttpTaskEvent* event) {
    // Only the final event of a request still pending counts: a claim that a newer one replaced
    // is no longer pending, so its reply is dropped here.
    if (HttpTaskPtr mine = claim_.TakeFinished(task, event)) {
        if (event->status == kHttpTaskSucceeded)
            OnClaimReply(std::string_view(event->body, event->bodyLength));
        return;
    }
    if (HttpTaskPtr mine = sms_.TakeFinished(task, event)) {
        if (event->status == kHttpTaskSucceeded)
            OnCodeReply(std::string_view(event->body, event->bodyLength));
    }
}

void PhoneForm::OnCodeReply(std::string_view body) {
    // Either way the countdown runs on: the user waits for the SMS or tries again after it.
    report::ServiceReply reply = report::ReadServiceReply(body);
    if (reply.errorCode != 0)
        view_.ShowError(reply.message);
}

void PhoneForm::OnClaimReply(std::string_view body) {
    ClaimReply reply = ReadClaimReply(body);
    if (reply.errorCode != 0) {
        view_.ShowError(reply.message);
        return;
    }
    // Success is reported before the token is stored, so it counts even when nothing is written.
    // The host then gets 1 when the token was written and 0 otherwise.
    CStatistic::Instance()->Report(L"get_bean_success", nullptr, false);
    WPARAM written = StoreLoginToken(settingsFile_, reply);
    view_.HideError();
    view_.NotifyHost(written);
}

}  // namespace ui
