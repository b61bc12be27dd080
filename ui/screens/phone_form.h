// The phone form's work without its window: the 60-second wait before a new SMS code, the SMS
// and claim requests, and the replies, which on a successful claim store the login token the
// product signs in with and tell the host window.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "report/http_library.h"
#include "ui/screens/input_form.h"

namespace ui {

// The code button's wait: started when a code was asked for, ticked once a second by the
// window's timer.
class CodeCountdown {
  public:
    static constexpr int kSeconds = 60;
    static constexpr UINT kTickMs = 1000;

    void Start() { left_ = kSeconds; }
    // One tick. True while the wait goes on: `label` then reads "<seconds>s后可点" and the
    // window shows it instead of the code button. False when the wait is over: the window kills
    // its timer and shows the button again; the countdown is ready for the next start.
    bool Tick(std::wstring& label);
    int SecondsLeft() const { return left_; }

  private:
    int left_ = kSeconds;
};

// What a claim reply says. "data" counts only as a JSON object; its two members are read as
// strings (empty when missing), UTF-8.
struct ClaimReply {
    int errorCode = 1;
    std::wstring message;
    bool hasData = false;
    std::string accountId;   // "openid_encrypt_self"
    std::string accountKey;  // "openkey"
};
ClaimReply ReadClaimReply(std::string_view body);

// The product's settings file that holds its login: config.set in the per-user folder kestiwp
// under the roaming application data.
std::wstring LoginSettingsFile();
// Base64 of the Blowfish-encrypted account id, as [login] token holds it; empty when the id
// cannot be encrypted (it is empty).
std::string EncryptLoginToken(std::string_view accountId);
// After an accepted claim: leaves a token that is already in `settingsFile` alone (0);
// otherwise, when the reply carries "data", writes [login] token and token_key, making the
// file's folder when missing (1); without "data" writes nothing (0). The answer is the wParam
// the host is told.
WPARAM StoreLoginToken(const std::wstring& settingsFile, const ClaimReply& reply);

class PhoneForm : public IHttpTaskCallback {
  public:
    explicit PhoneForm(IInputFormView& view, std::wstring settingsFile = LoginSettingsFile());
    // Forgets both requests first, so that a late reply touches nothing freed.
    ~PhoneForm();
    PhoneForm(const PhoneForm&) = delete;
    PhoneForm& operator=(const PhoneForm&) = delete;

    // The code button. A number that is not a mobile number is refused in the error line and
    // nothing is sent; otherwise the SMS request goes out (when the library is there). True
    // when the number was taken: the window then starts the countdown.
    bool RequestCode(std::wstring_view phone);
    // The claim button: reports "get_bean_click", then sends the phone and the code (at most
    // 400 characters) unless the number is refused as above. A claim replaces one still
    // pending, whose reply is then ignored. True when the request went out.
    bool Claim(std::wstring_view phone, std::wstring_view code);
    // Forgets both requests.
    void Cancel();

    void Notify(IHttpTask* task, const HttpTaskEvent* event) override;

  private:
    bool AcceptPhone(std::wstring_view phone);
    void OnCodeReply(std::string_view body);
    void OnClaimReply(std::string_view body);

    IInputFormView& view_;
    std::wstring settingsFile_;
    CPendingHttpTask sms_;
    CPendingHttpTask claim_;
};

}  // namespace ui
