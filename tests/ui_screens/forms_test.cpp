// The phone form, the contact form and the questionnaire's upload against the service double:
// what each sends, and what its window is told for each kind of reply.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/crypto.h"
#include "base/handle.h"
#include "base/path.h"
#include "base/strings.h"
#include "report/http_library.h"
#include "report/statistic.h"
#include "report/uninstall_reasons.h"
#include "tests/report/double_client.h"
#include "tests/report/report_fixtures.h"
#include "tests/support/temp_folder.h"
#include "ui/screens/contact_form.h"
#include "ui/screens/phone_form.h"
#include "ui/screens/questionnaire_rules.h"

namespace {

using double_client::Pairs;
using double_client::RecordedRequest;

// The three service paths the forms post to. The double records every request under its path, and
// the tests filter its log by these values.
constexpr char kClaimPath[] = "/live/uninstall/getBdouByUninstall";
constexpr char kSmsPath[] = "/live/uninstall/sendSmsCode";
constexpr char kFeedbackPath[] = "/live/uninstall/addFeedback";
// An eleven-digit number that passes the forms' mobile-number check. The tests expect it to go out
// unchanged as the "phone" field.
constexpr wchar_t kPhone[] = L"13812345678";
// The code the double accepts, and its answer to any other.
constexpr wchar_t kRightCode[] = L"246810";
constexpr wchar_t kWrongCodeMessage[] = L"验证码错误，请重新输入";

// Serves only as a file with a version resource, used both as the statistics version file and as
// the copied executable in the questionnaire test. If GetSystemDirectoryW fails, the buffer stays
// empty and the path becomes "\kernel32.dll".
std::wstring KernelPath() {
    wchar_t dir[MAX_PATH] = {};
    GetSystemDirectoryW(dir, MAX_PATH);
    return std::wstring(dir) + L"\\kernel32.dll";
}

// A form's window as the tests see it: what it was told, from whichever thread.
class RecordingView : public ui::IInputFormView {
  public:
    // Errors are appended rather than replaced, so a test can check both their order and their
    // count; the refusal tests expect exactly two more per number.
    void ShowError(const std::wstring& text) override {
        std::lock_guard<std::mutex> guard(lock_);
        errors_.push_back(text);
    }
    // Hides are only counted. The code-request test expects one hide per click.
    void HideError() override {
        std::lock_guard<std::mutex> guard(lock_);
        ++hides_;
    }
    // Keeps each wParam in arrival order. The claim tests read 1 after a claim that stored a new
    // login, and 0 for the other accepted replies.
    void NotifyHost(WPARAM wParam) override {
        std::lock_guard<std::mutex> guard(lock_);
        notes_.push_back(wParam);
    }
    // Waits until errors and host notes together number `count`, at most `timeoutMs`.
    bool WaitForOutcomes(size_t count, DWORD timeoutMs = 10000) {
        // Polls every 20 ms and holds the lock only while counting, so the HTTP thread can keep
        // recording during the Sleep. For example, a count of 2 with one error and one note
        // returns true at once.
        ULONGLONG deadline = GetTickCount64() + timeoutMs;
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                if (errors_.size() + notes_.size() >= count)
                    return true;
            }
            if (GetTickCount64() >= deadline)
                return false;
            Sleep(20);
        }
    }
    // Returns copies taken under the lock, so a caller can compare them while the forms may still
    // be recording.
    std::vector<std::wstring> Errors() {
        std::lock_guard<std::mutex> guard(lock_);
        return errors_;
    }
    std::vector<WPARAM> Notes() {
        std::lock_guard<std::mutex> guard(lock_);
        return notes_;
    }
    int Hides() {
        std::lock_guard<std::mutex> guard(lock_);
        return hides_;
    }

  private:
    std::mutex lock_;
    std::vector<std::wstring> errors_;
    std::vector<WPARAM> notes_;
    int hides_ = 0;
};

// With a count of 0 and a timeout of 0, this only reads what the double has already recorded for
// `path`. The tests use its size as a baseline, because the double keeps the requests of earlier
// tests.
std::vector<RecordedRequest> RequestsTo(const std::string& path) {
    return double_client::WaitForRequests([&](const RecordedRequest& r) { return r.path == path; },
                                          0, 0);
}

// Waits until `path` has been asked `count` times in all; returns those requests.
std::vector<RecordedRequest> WaitForRequestsTo(const std::string& path, size_t count) {
    return double_client::WaitForRequests([&](const RecordedRequest& r) { return r.path == path; },
                                          count, 10000);
}

// The statistics events `action` seen so far, after waiting until there are `count`.
std::vector<RecordedRequest> ReportsOf(const std::string& action, size_t count) {
    // Statistics events arrive on /dot with their name in the "action" query value. A count of 0
    // also means no wait, which gives the caller a baseline.
    return double_client::WaitForRequests(
        [&](const RecordedRequest& r) {
            return r.path == "/dot" && r.QueryValue("action") == action;
        },
        count, count > 0 ? 10000 : 0);
}

// Undoes the encoding the tests expect of the stored token: base64, then Blowfish with the fixed
// key, then the zero padding stripped. Text that is not base64 yields a marker that cannot match
// an expected id, so the failure shows a readable value.
std::string DecryptToken(const std::wstring& token) {
    std::string cipher;
    if (!crypto::Base64Decode(base::ToUtf8(token), cipher))
        return "<not base64>";
    return crypto::StripTrailingZeros(
        crypto::BlowfishDecrypt("C4D2E9B0-5A3F-4E17-9C86-2B0D7F4A1E53", cipher));
}

std::wstring ReadLogin(const std::wstring& file, const wchar_t* name) {
    wchar_t value[1024] = {};
    GetPrivateProfileStringW(L"login", name, L"<none>", value, 1024, file.c_str());
    return value;
}

class FormsTest : public report_test::DoubleTest {
  protected:
    // Stops after a fatal failure in the double's fixture. Otherwise it sets the type and version
    // file before any form in the test reports an event.
    void SetUp() override {
        DoubleTest::SetUp();
        if (HasFatalFailure())
            return;
        CStatistic::Instance()->SetType(L"bizhi");
        CStatistic::Instance()->SetVersionFile(KernelPath().c_str());
    }
    // Waits for statistics reports still in flight before the double's fixture tears down.
    void TearDown() override {
        CStatistic::Instance()->WaitForPendingReports(10000);
        DoubleTest::TearDown();
    }

    // Each test gets a fresh folder, so the settings file starts with no login. settings_ is
    // declared after folder_ because members are initialised in declaration order, and it is built
    // from folder_.
    test_support::TempFolder folder_;
    std::wstring settings_ = folder_ / L"kestiwp\\config.set";
};

TEST_F(FormsTest, ClaimWithTheRightCodeStoresTheLoginOnce) {
    RecordingView view;
    ui::PhoneForm form(view, settings_);
    size_t before = RequestsTo(kClaimPath).size();
    // Pending reports are drained before the two bean-event baselines are taken, so a report still
    // in flight cannot be counted twice.
    CStatistic::Instance()->WaitForPendingReports(10000);
    std::map<std::string, size_t> reportsBefore;
    for (const char* action : {"get_bean_click", "get_bean_success"})
        reportsBefore[action] = ReportsOf(action, 0).size();
    // The outcome arrives asynchronously, hence the wait for one outcome before checking the note
    // and the stored login.
    ASSERT_TRUE(form.Claim(kPhone, kRightCode));
    ASSERT_TRUE(view.WaitForOutcomes(1));
    EXPECT_EQ(view.Notes(), (std::vector<WPARAM>{1}));
    EXPECT_TRUE(view.Errors().empty());
    // The token is stored encrypted, while token_key is stored as plain text.
    std::wstring token = ReadLogin(settings_, L"token");
    EXPECT_EQ(DecryptToken(token), "double-openid");
    EXPECT_EQ(ReadLogin(settings_, L"token_key"), L"double-openkey");
    auto claims = WaitForRequestsTo(kClaimPath, before + 1);
    ASSERT_EQ(claims.size(), before + 1);
    EXPECT_EQ(claims.back().method, "POST");
    // The pairs are compared in order, so the field order is part of what is checked.
    EXPECT_EQ(claims.back().form, (Pairs{{"phone", "13812345678"}, {"code", "246810"}}));
    // Each claim adds exactly one click event and one success event.
    for (const char* action : {"get_bean_click", "get_bean_success"})
        EXPECT_EQ(ReportsOf(action, reportsBefore[action] + 1).size(), reportsBefore[action] + 1);

    // A second claim succeeds too, but the account stored first stays: the host hears 0.
    ASSERT_TRUE(form.Claim(kPhone, kRightCode));
    // Outcomes accumulate on the same view, so a count of 2 means the second claim's note has
    // arrived.
    ASSERT_TRUE(view.WaitForOutcomes(2));
    EXPECT_EQ(view.Notes(), (std::vector<WPARAM>{1, 0}));
    EXPECT_EQ(ReadLogin(settings_, L"token"), token);
}

// A mode tells the double how to answer, and "body:" replies with the given JSON. In the expected
// results, an errno sent as a string or left out counts as an error showing msg; errno 0 without
// an object in data is success with note 0; a failed or dropped connection shows nothing; a body
// that is not JSON shows an empty error.
TEST_F(FormsTest, ClaimRepliesOtherThanAGrant) {
    const std::wstring none = L"<none>";
    struct Case {
        const char* label;
        std::string mode;
        const wchar_t* code;
        std::vector<std::wstring> errors;
        std::vector<WPARAM> notes;
    } cases[] = {
        {"wrong code", "normal", L"111111", {kWrongCodeMessage}, {}},
        {"errno as a string",
         "body:{\"errno\":\"0\",\"msg\":\"稍后再试\"}",
         kRightCode,
         {L"稍后再试"},
         {}},
        {"errno missing",
         "body:{\"msg\":\"m\",\"data\":{\"openid_encrypt_self\":\"x\"}}",
         kRightCode,
         {L"m"},
         {}},
        {"no data", "body:{\"errno\":0,\"msg\":\"ok\"}", kRightCode, {}, {0}},
        {"data not an object", "body:{\"errno\":0,\"data\":\"x\"}", kRightCode, {}, {0}},
        {"server error", "fail", kRightCode, {}, {}},
        {"connection dropped", "drop", kRightCode, {}, {}},
        {"not json", "garbage", kRightCode, {L""}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The mode stays in force until the next SetMode, so each case sets its own.
        ASSERT_TRUE(double_client::SetMode(kClaimPath, c.mode));
        size_t before = RequestsTo(kClaimPath).size();
        RecordingView view;
        ui::PhoneForm form(view, settings_);
        ASSERT_TRUE(form.Claim(kPhone, c.code));
        // Waiting for the request first ensures the reply was actually sent before outcomes are
        // judged, which matters for cases that expect none.
        ASSERT_EQ(WaitForRequestsTo(kClaimPath, before + 1).size(), before + 1);
        size_t expected = c.errors.size() + c.notes.size();
        if (expected > 0) {
            EXPECT_TRUE(view.WaitForOutcomes(expected));
        }
        // The pause gives a late or duplicate outcome time to show up before the lists are
        // compared.
        Sleep(700);  // nothing more arrives
        EXPECT_EQ(view.Errors(), c.errors);
        EXPECT_EQ(view.Notes(), c.notes);
        // No case stores a login, not even "errno missing", whose data holds an openid field.
        EXPECT_EQ(ReadLogin(settings_, L"token"), none);
    }
}

TEST_F(FormsTest, OnlyTheLatestClaimCounts) {
    RecordingView view;
    ui::PhoneForm form(view, settings_);
    // The first claim (a wrong code) is answered late, after a second one replaced it.
    size_t before = RequestsTo(kClaimPath).size();
    // This mode holds the reply to the first claim back. The 2500 ms sleep below outlasts it.
    ASSERT_TRUE(double_client::SetMode(kClaimPath, "hang:2"));
    ASSERT_TRUE(form.Claim(kPhone, L"111111"));
    ASSERT_EQ(WaitForRequestsTo(kClaimPath, before + 1).size(), before + 1);
    // Reset lets the second claim be answered normally while the first reply is still held.
    ASSERT_TRUE(double_client::Reset());
    ASSERT_TRUE(form.Claim(kPhone, kRightCode));
    ASSERT_TRUE(view.WaitForOutcomes(1));
    // Once the held wrong-code reply arrives it would add an error. Finding none shows that the
    // form ignores replies to a claim that was replaced.
    Sleep(2500);
    EXPECT_EQ(view.Notes(), (std::vector<WPARAM>{1}));
    EXPECT_TRUE(view.Errors().empty());
}

TEST_F(FormsTest, CodeRequestSendsThePhoneAndShowsOnlyErrors) {
    RecordingView view;
    ui::PhoneForm form(view, settings_);
    size_t before = RequestsTo(kSmsPath).size();
    EXPECT_TRUE(form.RequestCode(kPhone));
    auto sent = WaitForRequestsTo(kSmsPath, before + 1);
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent.back().method, "POST");
    EXPECT_EQ(sent.back().form, (Pairs{{"phone", "13812345678"}}));
    // A normal SMS reply produces neither an error nor a note.
    Sleep(700);
    EXPECT_TRUE(view.Errors().empty());
    EXPECT_TRUE(view.Notes().empty());  // a code is no success to tell the host

    // In this mode the double answers with the message "double error", which the form shows.
    ASSERT_TRUE(double_client::SetMode(kSmsPath, "error"));
    EXPECT_TRUE(form.RequestCode(kPhone));
    ASSERT_TRUE(view.WaitForOutcomes(1));
    EXPECT_EQ(view.Errors(), (std::vector<std::wstring>{L"double error"}));
    EXPECT_EQ(view.Hides(), 2);  // each click hides the error line first
}

// The numbers are empty, ten digits, one with a space, and one with a country prefix. Each refusal
// shows the retype text at once, so the error count grows by two without any wait.
TEST_F(FormsTest, ANumberThatIsNoMobileNumberIsRefusedBeforeSending) {
    size_t sms = RequestsTo(kSmsPath).size(), claims = RequestsTo(kClaimPath).size();
    RecordingView view;
    ui::PhoneForm form(view, settings_);
    for (const wchar_t* phone : {L"", L"1381234567", L"138 12345678", L"+8613812345678"}) {
        SCOPED_TRACE(base::ToUtf8(phone));
        size_t errors = view.Errors().size();
        EXPECT_FALSE(form.RequestCode(phone));
        EXPECT_FALSE(form.Claim(phone, kRightCode));
        ASSERT_EQ(view.Errors().size(), errors + 2);
        EXPECT_EQ(view.Errors().back(), ui::kRetypePhoneText);
    }
    // The pause lets any request that would be sent late reach the double before the counts are
    // compared.
    Sleep(300);
    EXPECT_EQ(RequestsTo(kSmsPath).size(), sms);
    EXPECT_EQ(RequestsTo(kClaimPath).size(), claims);
}

// With the library unloaded, only RequestCode reports true. No error or note appears, and the
// double sees no request under /live/; rfind at 0 tests for that prefix.
TEST_F(FormsTest, WithoutTheLibraryNothingIsSentOrShown) {
    HttpLibrary().Unload();
    auto toService = [](const RecordedRequest& r) { return r.path.rfind("/live/", 0) == 0; };
    size_t before = double_client::WaitForRequests(toService, 0, 0).size();
    RecordingView view;
    ui::PhoneForm phone(view, settings_);
    EXPECT_TRUE(phone.RequestCode(kPhone));  // the number is fine: the countdown runs
    EXPECT_FALSE(phone.Claim(kPhone, kRightCode));
    ui::ContactForm contact(view);
    // A WeChat-only input, which the later tests show the form accepts when the library is loaded.
    EXPECT_FALSE(contact.Submit({L"", L"wx", L"", L""}));
    Sleep(300);
    EXPECT_TRUE(view.Errors().empty());
    EXPECT_TRUE(view.Notes().empty());
    EXPECT_EQ(double_client::WaitForRequests(toService, 0, 0).size(), before);
}

// The expected field order is phone, weixin, qq, email, while the input order is phone, weixin,
// email, qq. Pairs compare in order, so the swap is part of the check.
TEST_F(FormsTest, ContactFeedbackSendsFourFieldsInOrder) {
    struct Case {
        const char* label;
        ui::ContactInput input;  // phone, weixin, email, qq
        Pairs form;
    } cases[] = {
        {"only WeChat",
         {L"", L"wx_id", L"", L""},
         {{"phone", ""}, {"weixin", "wx_id"}, {"qq", ""}, {"email", ""}}},
        {"all four",
         {kPhone, L"wx", L"a@b.cn", L"10001"},
         {{"phone", "13812345678"}, {"weixin", "wx"}, {"qq", "10001"}, {"email", "a@b.cn"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        size_t before = RequestsTo(kFeedbackPath).size();
        RecordingView view;
        ui::ContactForm form(view);
        ASSERT_TRUE(form.Submit(c.input));
        ASSERT_TRUE(view.WaitForOutcomes(1));
        // An accepted contact submission tells the host 0.
        EXPECT_EQ(view.Notes(), (std::vector<WPARAM>{0}));
        EXPECT_TRUE(view.Errors().empty());
        auto sent = WaitForRequestsTo(kFeedbackPath, before + 1);
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.back().method, "POST");
        EXPECT_EQ(sent.back().form, c.form);
    }
}

// Both refusals happen at once, before anything is sent. An empty input gives the no-contact text,
// and a phone with a space gives the retype text even though a WeChat id is present.
TEST_F(FormsTest, ContactFeedbackRefusalsAndServiceErrors) {
    size_t before = RequestsTo(kFeedbackPath).size();
    RecordingView view;
    ui::ContactForm form(view);
    EXPECT_FALSE(form.Submit({}));
    EXPECT_FALSE(form.Submit({L"138 12345678", L"wx", L"", L""}));
    EXPECT_EQ(view.Errors(), (std::vector<std::wstring>{ui::kNoContactText, ui::kRetypePhoneText}));
    Sleep(300);
    EXPECT_EQ(RequestsTo(kFeedbackPath).size(), before);

    // A reply with a nonzero errno shows its msg. Three outcomes means the two refusals plus this
    // error.
    ASSERT_TRUE(double_client::SetMode(kFeedbackPath, "body:{\"errno\":3,\"msg\":\"提交太频繁\"}"));
    EXPECT_TRUE(form.Submit({L"", L"wx", L"", L""}));
    ASSERT_TRUE(view.WaitForOutcomes(3));
    EXPECT_EQ(view.Errors().back(), L"提交太频繁");

    // A failed request shows nothing, so the error count stays at 3. Two requests in total reached
    // the path, hence before + 2.
    ASSERT_TRUE(double_client::SetMode(kFeedbackPath, "fail"));
    EXPECT_TRUE(form.Submit({L"", L"wx", L"", L""}));
    ASSERT_EQ(WaitForRequestsTo(kFeedbackPath, before + 2).size(), before + 2);
    Sleep(700);
    EXPECT_EQ(view.Errors().size(), 3u);
    EXPECT_TRUE(view.Notes().empty());
}

// The questionnaire window's part in its upload.
class AnswerOwner : public IHttpTaskCallback {
  public:
    // Reset runs in the destructor body, before any member is destroyed, so the pending task is
    // ended while done still exists.
    ~AnswerOwner() { pending.Reset(); }
    // done is signalled only when FinishUninstallReasons returns true, and the test waits on that
    // event.
    void Notify(IHttpTask* task, const HttpTaskEvent* event) override {
        if (report::FinishUninstallReasons(pending, task, event))
            SetEvent(done.Get());
    }
    CPendingHttpTask pending;
    // A manual-reset event that starts unsignalled.
    base::UniqueHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

TEST_F(FormsTest, QuestionnaireAnswersCarryTheProductVersion) {
    std::wstring install = folder_.Dir(L"install");
    // The copy stands as the product's executable in the install folder, so appver should equal
    // that file's version text.
    ASSERT_TRUE(CopyFileW(KernelPath().c_str(), (install + L"\\kestiwp.exe").c_str(), FALSE));
    std::wstring version;
    ASSERT_TRUE(report::FileVersionText(KernelPath(), version));
    AnswerOwner owner;
    // Six answers with the first, third and sixth checked. The expected reason is "11|13|16",
    // which is 11 plus each checked index, joined by '|'.
    ASSERT_TRUE(ui::SendQuestionnaireAnswers(owner.pending, &owner,
                                             {true, false, true, false, false, true},
                                             L" 希望多些风景 ", install));
    ASSERT_EQ(WaitForSingleObject(owner.done.Get(), 10000), WAIT_OBJECT_0);
    auto sent = WaitForRequestsTo("/live/uninstall/addUninstallReason", 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.back().Field("reason"), "11|13|16");
    // The expected text starts with a bracketed tag, and the suggestion's trailing space is gone.
    EXPECT_EQ(base::FromUtf8(sent.back().Field("suggest")), L"【Kesti】 希望多些风景");
    EXPECT_EQ(sent.back().Field("appver"), base::ToUtf8(version));
}

}  // namespace
