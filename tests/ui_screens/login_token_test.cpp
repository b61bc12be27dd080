// The login the bean claim leaves for the product: the claim reply as read, the token's
// encryption checked with a decryption of the test's own, and what is written to config.set.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/crypto.h"
#include "base/strings.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#include "ui/screens/phone_form.h"

namespace {

// The key the product decrypts its login token with.
constexpr char kTokenKey[] = "C4D2E9B0-5A3F-4E17-9C86-2B0D7F4A1E53";

std::string DecryptToken(const std::wstring& token) {
    std::string cipher;
    if (!crypto::Base64Decode(base::ToUtf8(token), cipher))
        return "<not base64>";
    return crypto::StripTrailingZeros(crypto::BlowfishDecrypt(kTokenKey, cipher));
}

std::wstring ReadLogin(const std::wstring& file, const wchar_t* name) {
    wchar_t value[1024] = {};
    GetPrivateProfileStringW(L"login", name, L"<none>", value, 1024, file.c_str());
    return value;
}

TEST(ClaimReply, ReadStrictly) {
    struct Case {
        const char* body;
        int errorCode;
        const wchar_t* message;
        bool hasData;
        const char* accountId;
        const char* accountKey;
    } cases[] = {
        {R"({"errno":0,"msg":"ok","data":{"openid_encrypt_self":"id","openkey":"key"}})", 0, L"ok",
         true, "id", "key"},
        {R"({"errno":0,"data":{"openkey":"key"}})", 0, L"", true, "", "key"},
        {R"({"errno":0,"data":{"openid_encrypt_self":7,"openkey":null}})", 0, L"", true, "", ""},
        {R"({"errno":0,"data":"id"})", 0, L"", false, "", ""},
        {R"({"errno":0})", 0, L"", false, "", ""},
        {R"({"errno":40001,"msg":"\u9a8c\u8bc1\u7801\u9519\u8bef"})", 40001, L"验证码错误", false,
         "", ""},
        {R"({"errno":"0","msg":"m","data":{}})", 1, L"m", true, "", ""},  // a string errno
        {R"({"msg":"m"})", 1, L"m", false, "", ""},
        {R"({"errno":0,"msg":5})", 0, L"", false, "", ""},
        {"not json", 1, L"", false, "", ""},
        {"[0]", 1, L"", false, "", ""},
        {"", 1, L"", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ui::ClaimReply reply = ui::ReadClaimReply(c.body);
        EXPECT_EQ(reply.errorCode, c.errorCode);
        EXPECT_EQ(reply.message, c.message);
        EXPECT_EQ(reply.hasData, c.hasData);
        EXPECT_EQ(reply.accountId, c.accountId);
        EXPECT_EQ(reply.accountKey, c.accountKey);
    }
}

TEST(LoginToken, DecryptsBackToTheAccountId) {
    for (const char* id : {"double-openid", "12345678", "oQ5tW0x-9fJkLm3nPq_rSt", "a"}) {
        SCOPED_TRACE(id);
        std::string token = ui::EncryptLoginToken(id);
        std::string cipher;
        ASSERT_TRUE(crypto::Base64Decode(token, cipher));
        EXPECT_EQ(cipher.size() % 8, 0u);
        EXPECT_EQ(cipher.size(), (strlen(id) + 7) / 8 * 8);  // no extra block for 8 bytes
        EXPECT_EQ(DecryptToken(base::FromUtf8(token)), id);
    }
    EXPECT_EQ(ui::EncryptLoginToken(""), "");
}

TEST(LoginToken, WrittenOnlyWhenNoneIsThereAndTheReplyHasData) {
    test_support::TempFolder folder;
    ui::ClaimReply granted;
    granted.errorCode = 0;
    granted.hasData = true;
    granted.accountId = "double-openid";
    granted.accountKey = "double-openkey";

    // The product's folder does not exist yet: it is made.
    std::wstring file = folder / L"kestiwp\\config.set";
    EXPECT_EQ(ui::StoreLoginToken(file, granted), 1u);
    std::wstring token = ReadLogin(file, L"token");
    EXPECT_EQ(DecryptToken(token), "double-openid");
    EXPECT_EQ(ReadLogin(file, L"token_key"), L"double-openkey");

    // Signed in already: the stored account stays.
    ui::ClaimReply other = granted;
    other.accountId = "other-openid";
    other.accountKey = "other-openkey";
    EXPECT_EQ(ui::StoreLoginToken(file, other), 0u);
    EXPECT_EQ(ReadLogin(file, L"token"), token);
    EXPECT_EQ(ReadLogin(file, L"token_key"), L"double-openkey");

    // No "data": nothing written.
    std::wstring fresh = folder.File(L"fresh\\config.set", "[auto_run]\r\nopen=1\r\n");
    ui::ClaimReply noData;
    noData.errorCode = 0;
    EXPECT_EQ(ui::StoreLoginToken(fresh, noData), 0u);
    EXPECT_EQ(ReadLogin(fresh, L"token"), L"<none>");
    EXPECT_EQ(ReadLogin(fresh, L"token_key"), L"<none>");

    // An account id that cannot be encrypted: logged, and an empty token beside the key.
    test_support::LogCapture log;
    ui::ClaimReply noId = granted;
    noId.accountId.clear();
    EXPECT_EQ(ui::StoreLoginToken(fresh, noId), 1u);
    EXPECT_TRUE(log.Contains(L"PhoneInputWnd::ParseData token encrypt fail"));
    EXPECT_EQ(ReadLogin(fresh, L"token"), L"");
    EXPECT_EQ(ReadLogin(fresh, L"token_key"), L"double-openkey");
    wchar_t other_section[16] = {};
    GetPrivateProfileStringW(L"auto_run", L"open", L"", other_section, 16, fresh.c_str());
    EXPECT_STREQ(other_section, L"1");  // the rest of the file is the product's
}

}  // namespace
