// The questionnaire's answers on the wire: the reason and suggest texts, and the request the
// service double receives.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/handle.h"
#include "base/path.h"
#include "base/strings.h"
#include "report/statistic.h"
#include "report/uninstall_reasons.h"
#include "sysinfo/machine_id.h"
#include "tests/report/double_client.h"
#include "tests/report/report_fixtures.h"

namespace {

using double_client::RecordedRequest;

// The system's kernel32.dll serves as a file with a readable version, which the upload reports as
// appver; the ASSERT below depends on it.
std::wstring KernelPath() {
    wchar_t dir[MAX_PATH] = {};
    GetSystemDirectoryW(dir, MAX_PATH);
    return std::wstring(dir) + L"\\kernel32.dll";
}

// ReasonText maps the checkbox ids 1000 to 1005 onto 11 to 16, sorted ascending, with duplicates
// dropped and any other id ignored, and joins them with '|': {1005, 1000} gives "11|16".
TEST(UninstallReasonTexts, ReasonsAndSuggestion) {
    struct ReasonCase {
        std::vector<int> ids;
        const wchar_t* text;
    } reasons[] = {
        {{1001, 1004}, L"12|15"},
        {{1000, 1002, 1005}, L"11|13|16"},
        {{1005, 1000}, L"11|16"},        // the order of ticking does not matter
        {{1003, 1003}, L"14"},           // nor a box reported twice
        {{999, 1002, 1006, -1}, L"13"},  // ids of other controls are left out
        {{}, L""},
    };
    for (const ReasonCase& c : reasons)
        EXPECT_EQ(report::ReasonText(c.ids), c.text) << base::ToUtf8(c.text);

    // SuggestText trims spaces, tabs and line breaks from both ends and puts the 【Kesti】 tag in
    // front, so a blank suggestion leaves the tag alone.
    struct SuggestCase {
        const wchar_t* suggestion;
        const wchar_t* text;
    } suggestions[] = {
        {L"", L"【Kesti】"},
        {L"   \t ", L"【Kesti】"},
        {L"  壁纸太少 \r\n", L"【Kesti】  壁纸太少"},  // inner white space stays
        {L"ok", L"【Kesti】ok"},
    };
    for (const SuggestCase& c : suggestions)
        EXPECT_EQ(report::SuggestText(c.suggestion), c.text) << base::ToUtf8(c.suggestion);
}

// A questionnaire window's part in the upload: it holds the request and hears its end.
class ReasonOwner : public IHttpTaskCallback {
  public:
    // Resetting in the body drops the request while done's handle is still open; done, declared
    // last, is destroyed before pending.
    ~ReasonOwner() { pending.Reset(); }
    void Notify(IHttpTask* task, const HttpTaskEvent* event) override {
        // Only an event that FinishUninstallReasons reports as the end of the upload signals done;
        // after that the tests expect nothing left pending.
        if (report::FinishUninstallReasons(pending, task, event))
            SetEvent(done.Get());
    }
    CPendingHttpTask pending;
    // Manual-reset and initially unsignalled, so it stays set once the upload ends and a later
    // wait still succeeds.
    base::UniqueHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

using UninstallReasonsTest = report_test::DoubleTest;

// Each post must carry exactly five form fields in order. reason and suggest are the UTF-8 of
// ReasonText and SuggestText, appver is the version of the file passed in, modever is this
// module's version, and mid is the machine id.
TEST_F(UninstallReasonsTest, PostsTheFiveFieldsInOrder) {
    std::wstring kernelVersion, ownVersion;
    ASSERT_TRUE(report::FileVersionText(KernelPath(), kernelVersion));
    // The result is unchecked; modever is compared with whatever this call leaves in ownVersion.
    report::FileVersionText(path::ModulePath(), ownVersion);
    const std::string suggestTag = "\xE3\x80\x90Kesti\xE3\x80\x91";  // 【Kesti】 in UTF-8
    struct Case {
        std::vector<int> ids;
        const wchar_t* suggestion;
        std::string reason;
        std::string suggest;
    } cases[] = {
        {{1001, 1004}, L"太卡了", "12|15", suggestTag + "\xE5\xA4\xAA\xE5\x8D\xA1\xE4\xBA\x86"},
        {{}, L"", "", suggestTag},
        {{1000}, L"     ", "11", suggestTag},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        ASSERT_TRUE(double_client::Reset());
        size_t before = double_client::Requests().size();
        ReasonOwner owner;
        ASSERT_TRUE(
            report::PostUninstallReasons(owner.pending, &owner, c.ids, c.suggestion, KernelPath()));
        ASSERT_EQ(WaitForSingleObject(owner.done.Get(), 10000), WAIT_OBJECT_0);
        EXPECT_FALSE(owner.pending.IsPending());
        // Exactly one new request on the path is expected per post, counted from the size taken
        // before posting.
        auto requests = double_client::WaitForRequests(
            [](const RecordedRequest& r) { return r.path == "/live/uninstall/addUninstallReason"; },
            before + 1, 2000);
        ASSERT_EQ(requests.size(), before + 1);
        const RecordedRequest& request = requests.back();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(double_client::Keys(request.form),
                  (std::vector<std::string>{"reason", "suggest", "appver", "modever", "mid"}));
        EXPECT_EQ(request.Field("reason"), c.reason);
        EXPECT_EQ(request.Field("suggest"), c.suggest);
        EXPECT_EQ(request.Field("appver"), base::ToUtf8(kernelVersion));
        EXPECT_EQ(request.Field("modever"), base::ToUtf8(ownVersion));
        EXPECT_EQ(request.Field("mid"), base::ToUtf8(GetMid()));
        // Non-empty, so an empty machine id cannot pass just by matching an empty GetMid.
        EXPECT_FALSE(request.Field("mid").empty());
    }
}

TEST_F(UninstallReasonsTest, AFailedOrLateReplyEndsQuietly) {
    // A server error still ends the upload once; a reply after the owner gave up changes nothing.
    ASSERT_TRUE(double_client::SetMode("/live/uninstall/addUninstallReason", "fail"));
    ReasonOwner failed;
    ASSERT_TRUE(report::PostUninstallReasons(failed.pending, &failed, {1002}, L"", KernelPath()));
    ASSERT_EQ(WaitForSingleObject(failed.done.Get(), 10000), WAIT_OBJECT_0);

    ASSERT_TRUE(double_client::SetMode("/live/uninstall/addUninstallReason", "hang:2"));
    ReasonOwner late;
    ASSERT_TRUE(report::PostUninstallReasons(late.pending, &late, {1002}, L"", KernelPath()));
    // Dropping the request before the delayed reply must mean Notify never signals done, even over
    // a three-second wait.
    late.pending.Reset();
    EXPECT_EQ(WaitForSingleObject(late.done.Get(), 3000), static_cast<DWORD>(WAIT_TIMEOUT));

    // Without the HTTP library the post reports failure and leaves no request pending for its
    // owner.
    HttpLibrary().Unload();
    ReasonOwner offline;
    EXPECT_FALSE(
        report::PostUninstallReasons(offline.pending, &offline, {1002}, L"", KernelPath()));
    EXPECT_FALSE(offline.pending.IsPending());
}

}  // namespace
