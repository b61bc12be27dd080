// The binding of ZemNetUL.dll (signature first), the blocking POST and the uninstall-information
// report, against the service double.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "base/crypto.h"
#include "base/handle.h"
#include "base/path.h"
#include "base/strings.h"
#include "report/http_library.h"
#include "report/statistic.h"
#include "report/uninstall_info.h"
#include "sysinfo/machine_id.h"
#include "tests/report/double_client.h"
#include "tests/report/report_fixtures.h"
#include "tests/support/temp_folder.h"

namespace {

using double_client::RecordedRequest;
using test_support::TempFolder;

// Tests decrypt the report and build fake replies with this key.
// UninstallInfoCarriesTheEncryptedRecord passes only when it matches the key the report code
// encrypts with.
constexpr char kReportKey[] = "e4a71d05-6b3c-4f82-8d19-07c3fb52e6a8";

// This is the library built beside the test program, and the only case expected to pass the
// signature check.
std::wstring BuiltLibrary() {
    return path::Join(path::ModuleDir(), L"ZemNetUL.dll");
}

// Reads the whole file in 64 KiB chunks and stops when ReadFile fails or reads zero bytes at the
// end. A file that cannot be opened gives an empty string, so a missing build fails the size
// assertion instead of crashing.
std::string ReadAll(const std::wstring& file) {
    std::string bytes;
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(handle, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(handle);
    return bytes;
}

// Asks for zero requests with zero wait, so it returns at once with whatever report posts the
// double has already recorded.
std::vector<RecordedRequest> ReportRequests() {
    return double_client::WaitForRequests(
        [](const RecordedRequest& r) { return r.path == "/pc/udda/dogsun"; }, 0, 0);
}

class HttpLibraryTest : public report_test::DoubleTest {
  protected:
    // Every URL points at the service double, so no request leaves the machine.
    static std::wstring Url(const wchar_t* path) { return double_client::BaseUrl() + path; }
};

// Only the signed library is bound; anything else leaves the holder empty and every request
// fails at once without reaching the network.
TEST_F(HttpLibraryTest, OnlyASignedLibraryIsBound) {
    GetMid();  // the identifiers' first computation may take a while: not part of the timing
    GetMid2();
    TempFolder scratch;
    // The real library's bytes serve both as the signed case and as the source of the tampered
    // copy.
    std::string genuine = ReadAll(BuiltLibrary());
    // This guard makes the byte at size/3 fall well inside a real image. An empty read from a
    // missing build stops the test here.
    ASSERT_GT(genuine.size(), 4096u);
    std::string tampered = genuine;
    tampered[tampered.size() / 3] ^= 0x5A;  // inside the signed image
    // There are four sources: a path in a folder that does not exist, a copy of the test program
    // itself labelled unsigned, the copy with one flipped byte, and the built library. Only the
    // last must bind.
    struct Case {
        const char* label;
        std::wstring path;
        bool loads;
    } cases[] = {
        {"missing", path::Join(path::TempDir(), L"no-such-dir\\ZemNetUL.dll"), false},
        {"unsigned", scratch.File(L"unsigned.dll", ReadAll(path::ModulePath())), false},
        {"tampered", scratch.File(L"tampered.dll", tampered), false},
        {"signed", BuiltLibrary(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case unloads first so it starts from an empty holder. Without this, the library
        // bound by the fixture's SetUp would still be present for the failing cases.
        HttpLibrary().Unload();
        // The request count is taken here so the end of the case can show that nothing was sent.
        size_t before = double_client::Requests().size();
        EXPECT_EQ(HttpLibrary().Load(c.path), c.loads);
        EXPECT_EQ(HttpLibrary().Factory() != nullptr, c.loads);
        // The bound case needs no failure checks, and the fixture's TearDown unloads it.
        if (c.loads)
            continue;
        // All three calls must finish within one second, although the post allows 5000 ms. Without
        // a library they fail before any network wait.
        ULONGLONG start = GetTickCount64();
        std::wstring reply;
        EXPECT_FALSE(PostForm(Url(L"/live/uninstall/addFeedback?"), L"phone", L"1", reply, 5000));
        EXPECT_EQ(ReportUninstallInfo("set", L"bird", L"1.0.0.1"), 1u);  // the preliminary result
        // Without a library the result is the channel's preliminary value: 1 for bird, 0 for other
        // (see PreliminaryResultOfTheChannels).
        EXPECT_EQ(ReportUninstallInfo("set", L"other", L"1.0.0.1"), 0u);
        CPendingHttpTask pending;
        // The owner is null, and the call must return false instead of starting a task.
        EXPECT_FALSE(StartHttpRequest(pending, nullptr, kHttpGet, Url(L"/dot")));
        EXPECT_LT(GetTickCount64() - start, 1000u);
        // The pause gives any stray request time to reach the double before the count is compared.
        Sleep(200);
        EXPECT_EQ(double_client::Requests().size(), before);
    }
}

TEST_F(HttpLibraryTest, PostFormDeliversTheReplyOfASuccess) {
    // The reply text comes back unchanged as the double's normal answer for this path. The phone
    // value holds a non-ASCII wide character.
    std::wstring reply;
    ASSERT_TRUE(
        PostForm(Url(L"/live/uninstall/addFeedback?"), L"phone", L"138 0000\x58C1", reply, 10000));
    EXPECT_EQ(reply, L"{\"errno\": 0, \"msg\": \"ok\"}");
    // Waits up to 2000 ms for the single request. It must be a form POST whose value arrives as
    // the UTF-8 bytes of that wide character.
    auto requests = double_client::WaitForRequests(
        [](const RecordedRequest& r) { return r.path == "/live/uninstall/addFeedback"; }, 1, 2000);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].form, (double_client::Pairs{{"phone", "138 0000\xE5\xA3\x81"}}));
}

TEST_F(HttpLibraryTest, PostFormFailures) {
    // The mode sets how the double answers the path, and null keeps its normal answer. A timeout
    // of 0 must fail without sending anything. The other cases must fail after the request has
    // reached the double, with hang:3 holding the reply longer than the 1000 ms allowed.
    struct Case {
        const char* label;
        const char* mode;
        DWORD timeoutMs;
        bool sent;  // whether the request reaches the double
    } cases[] = {
        {"timeout 0 sends nothing", nullptr, 0, false},
        {"server error", "fail", 10000, true},
        {"connection dropped", "drop", 10000, true},
        {"too slow", "hang:3", 1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from an empty double so an earlier mode does not linger.
        ASSERT_TRUE(double_client::Reset());
        if (c.mode) {
            ASSERT_TRUE(double_client::SetMode("/live/uninstall/sendSmsCode", c.mode));
        }
        size_t before = double_client::Requests().size();
        std::wstring reply = L"untouched";
        ULONGLONG start = GetTickCount64();
        EXPECT_FALSE(
            PostForm(Url(L"/live/uninstall/sendSmsCode?"), L"phone", L"1", reply, c.timeoutMs));
        // The call may overrun its timeout by at most 1500 ms. For example, the too-slow case must
        // be back before 2500 ms, ahead of the double's late reply.
        EXPECT_LT(GetTickCount64() - start, c.timeoutMs + 1500u);
        // A failed post leaves the reply string as it was.
        EXPECT_EQ(reply, L"untouched");
        // The pause lets a request still in flight be recorded before counting.
        Sleep(300);
        EXPECT_EQ(double_client::Requests().size() > before, c.sent);
    }
    // The slow reply arrives after its adapter is gone: nothing may notice.
    Sleep(3000);
}

TEST_F(HttpLibraryTest, PostFormStopsWhenTheExtraHandleIsSignalled) {
    ASSERT_TRUE(double_client::SetMode("/live/uninstall/sendSmsCode", "hang:3"));
    // Manual reset, created already signalled. The post must give up on it at once, long before
    // its 20000 ms timeout or the delayed reply.
    base::UniqueHandle stop(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    std::wstring reply;
    ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(
        PostForm(Url(L"/live/uninstall/sendSmsCode?"), L"phone", L"1", reply, 20000, stop.Get()));
    // Returning within 2000 ms shows the handle, not the timeout, ended the wait.
    EXPECT_LT(GetTickCount64() - start, 2000u);
    Sleep(3500);  // past the late reply
}

// The report as the host receives it: "data" decrypts, with the report key and this test's own
// reading of it, to the record with its members in order.
TEST_F(HttpLibraryTest, UninstallInfoCarriesTheEncryptedRecord) {
    // The double's normal reply confirms the record, which gives 1.
    EXPECT_EQ(ReportUninstallInfo("set", L"channel_9", L"1.2.3.4"), 1u);
    auto requests = ReportRequests();
    ASSERT_FALSE(requests.empty());
    const RecordedRequest& request = requests.back();
    EXPECT_EQ(request.method, "POST");
    // The form carries the single field data and nothing else.
    EXPECT_EQ(double_client::Keys(request.form), std::vector<std::string>{"data"});

    std::wstring modver;
    report::FileVersionText(path::ModulePath(), modver);  // empty: tests carry no version
    // The record is compact JSON with its members in exactly this order. Any reordering or added
    // whitespace fails the comparison, and the double checks the same text independently.
    std::string expected = "{\"type\":\"set\",\"pid\":\"channel_9\",\"mid\":\"" +
                           base::ToUtf8(GetMid()) + "\",\"mid2\":\"" + base::ToUtf8(GetMid2()) +
                           "\",\"appver\":\"1.2.3.4\",\"modver\":\"" + base::ToUtf8(modver) +
                           "\",\"appname\":\"kesti\"}";
    std::string encrypted;
    ASSERT_TRUE(crypto::Base64Decode(request.Field("data"), encrypted));
    // Blowfish works on 8-byte blocks, so the decoded body must be a whole number of them.
    ASSERT_EQ(encrypted.size() % 8, 0u);
    std::string plain = crypto::BlowfishDecrypt(kReportKey, encrypted);
    // The plaintext is padded with zero bytes up to the block size, and stripping them must leave
    // exactly the record.
    EXPECT_EQ(crypto::StripTrailingZeros(plain), expected);
    // No extra padding block is added: a 75-byte record becomes (75 + 7) / 8 * 8 = 80 bytes, and a
    // 72-byte one stays 72.
    EXPECT_EQ(encrypted.size(), (expected.size() + 7) / 8 * 8);
    ASSERT_TRUE(request.hasDecoded);  // the double's independent decryption agrees
    EXPECT_EQ(request.decoded, expected);
}

TEST_F(HttpLibraryTest, UninstallInfoEncryptionAddsNoBlockToWholeBlocks) {
    // The lengths sit on both sides of a block boundary: 7 becomes 8 bytes, 8 stays 8, 9 becomes
    // 16, and 16 stays 16.
    for (size_t length : {7u, 8u, 9u, 16u}) {
        std::string text(length, 'j');
        std::string encrypted;
        ASSERT_TRUE(crypto::Base64Decode(report::EncryptUninstallInfo(text), encrypted));
        EXPECT_EQ(encrypted.size(), (length + 7) / 8 * 8) << length;
        std::string plain;
        // DecryptUninstallReply reverses EncryptUninstallInfo and removes the zero padding, so the
        // text made of 'j' comes back whole.
        ASSERT_TRUE(report::DecryptUninstallReply(report::EncryptUninstallInfo(text), plain));
        EXPECT_EQ(plain, text);
    }
}

// What the report host answers, against the result: the host must echo `mid2` (after the first
// character) in a reply encrypted like the record; a failed post keeps the preliminary result.
TEST_F(HttpLibraryTest, UninstallInfoResultFollowsTheReply) {
    // This is mid2 as UTF-8, the form in which it is searched for inside replies.
    std::string mid2 = base::ToUtf8(GetMid2());
    // Builds a reply body the way the host must: Blowfish with the report key, then Base64.
    auto encrypted = [](const std::string& text) {
        return crypto::Base64Encode(crypto::BlowfishEncrypt(kReportKey, text));
    };
    // A "body:<text>" mode makes the double answer with that text. A reply that arrives but cannot
    // be decoded, or lacks mid2 past its first character, gives 0 even for bird. Only a failed
    // post falls back to the preliminary value.
    struct Case {
        const char* label;
        std::string mode;
        const wchar_t* pid;
        DWORD expected;
    } cases[] = {
        {"confirmed", "normal", L"other", 1},
        {"garbage reply", "garbage", L"bird", 0},
        {"Base64 of no whole block", "body:QUJD", L"bird", 0},
        {"reply without mid2", "body:" + encrypted("{\"ret\":1}"), L"Zemsafe", 0},
        {"mid2 at the very start does not count", "body:" + encrypted(mid2 + "x"), L"softmgr", 0},
        {"mid2 inside", "body:" + encrypted("{\"m\":\"" + mid2 + "\"}"), L"other", 1},
        {"server error keeps the preliminary 1", "fail", L"SystemTools", 1},
        {"server error keeps the preliminary 0", "fail", L"other", 0},
        {"dropped connection", "drop", L"bizhi_home", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The double is reset before SetMode so only this case's mode applies.
        ASSERT_TRUE(double_client::Reset());
        ASSERT_TRUE(double_client::SetMode("/pc/udda/dogsun", c.mode));
        EXPECT_EQ(ReportUninstallInfo("set", c.pid, L"1.0.0.1"), c.expected);
    }
}

TEST_F(HttpLibraryTest, PreliminaryResultOfTheChannels) {
    // bird matches but birds does not. system and systemX match but mysystem does not. ZEMSAFE
    // matches in upper case, and both empty and null give 0.
    struct Case {
        const wchar_t* pid;
        DWORD expected;
    } cases[] = {{L"bizhi_home", 1}, {L"ZEMSAFE", 1}, {L"bird", 1},    {L"softmgr", 1},
                 {L"Zemse", 1},      {L"system", 1},  {L"systemX", 1}, {L"mysystem", 0},
                 {L"birds", 0},      {L"", 0},        {nullptr, 0}};
    // The streamed text labels the null case in a failure message.
    for (const Case& c : cases)
        EXPECT_EQ(report::PreliminaryUninstallInfoResult(c.pid), c.expected)
            << (c.pid ? "" : "null");
}

// A report host that never answers: the caller is back within the 30 s allowance, and the late
// reply, when it comes, finds nothing freed to touch.
TEST_F(HttpLibraryTest, HangingReportHostReleasesTheCaller) {
    // hang:34 holds the reply beyond the 30 s allowance, so the call must end by its own timeout.
    ASSERT_TRUE(double_client::SetMode("/pc/udda/dogsun", "hang:34"));
    ULONGLONG start = GetTickCount64();
    // The timeout keeps bird's preliminary 1.
    EXPECT_EQ(ReportUninstallInfo("set", L"bird", L"1.0.0.1"), 1u);
    ULONGLONG elapsed = GetTickCount64() - start;
    // The call must take between the timeout minus 500 ms and plus 3000 ms. With a 30000 ms
    // timeout, that is from 29500 up to 33000 ms.
    EXPECT_GE(elapsed, report::kUninstallInfoTimeoutMs - 500);
    EXPECT_LT(elapsed, report::kUninstallInfoTimeoutMs + 3000);
    Sleep(5000);  // the double answers meanwhile
}

// An asynchronous owner that cancels: a reply that arrives later is not delivered.
class CountingOwner : public IHttpTaskCallback {
  public:
    // Events other than succeeded or failed are ignored. A final event counts only when TakeIf
    // yields the task, and the test expects it to yield nothing after pending.Reset().
    void Notify(IHttpTask* task, const HttpTaskEvent* event) override {
        if (event->status != kHttpTaskSucceeded && event->status != kHttpTaskFailed)
            return;
        HttpTaskPtr mine = pending.TakeIf(task);
        if (!mine)
            return;
        finals.fetch_add(1);
        SetEvent(done.Get());
    }
    // StartHttpRequest fills this holder and Notify takes the task out of it.
    CPendingHttpTask pending;
    // This is atomic because the test reads it while Notify may be writing it.
    std::atomic<int> finals{0};
    // Manual reset and initially clear, so the test must call ResetEvent before each new wait.
    base::UniqueHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

TEST_F(HttpLibraryTest, AsynchronousOwnerHearsOnceAndNothingAfterCancelling) {
    auto isReason = [](const RecordedRequest& r) {
        return r.path == "/live/uninstall/addUninstallReason";
    };
    // Reason posts already recorded are counted so the check below can require exactly one more.
    size_t before = double_client::WaitForRequests(isReason, 0, 0).size();
    CountingOwner owner;
    // One field is given as a wide string and one as narrow bytes, and both must reach the double
    // exactly as given.
    std::vector<HttpField> fields = {
        HttpField::Wide(L"reason", L"12|15"),
        HttpField::Narrow(L"suggest", "\xE3\x80\x90Kesti\xE3\x80\x91")};
    ASSERT_TRUE(StartHttpRequest(owner.pending, &owner, kHttpPost,
                                 Url(L"/live/uninstall/addUninstallReason?"), fields));
    ASSERT_EQ(WaitForSingleObject(owner.done.Get(), 10000), WAIT_OBJECT_0);
    EXPECT_EQ(owner.finals.load(), 1);
    // The final event took the task, so nothing is pending any more.
    EXPECT_FALSE(owner.pending.IsPending());
    auto requests = double_client::WaitForRequests(isReason, before + 1, 2000);
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(
        requests.back().form,
        (double_client::Pairs{{"reason", "12|15"}, {"suggest", "\xE3\x80\x90Kesti\xE3\x80\x91"}}));

    // hang:2 delays the reply so the task is still in flight when Reset runs.
    ASSERT_TRUE(double_client::SetMode("/live/intf/GetConfig", "hang:2"));
    ResetEvent(owner.done.Get());
    ASSERT_TRUE(
        StartHttpRequest(owner.pending, &owner, kHttpGet, Url(L"/live/intf/GetConfig?x=1")));
    // This cancels the task while it is in flight. Waiting 3500 ms lets the delayed reply arrive,
    // and done must stay clear with finals still at 1.
    owner.pending.Reset();
    EXPECT_EQ(WaitForSingleObject(owner.done.Get(), 3500), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(owner.finals.load(), 1);
}

}  // namespace
