// The phone and contact forms' windows: the boxes that open their edits, the code button's
// countdown, the error line, and the host's message after the service accepted the contact data
// (against the service double, the reply arriving on the HTTP library's thread).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/path.h"
#include "report/http_library.h"
#include "report/statistic.h"
#include "tests/report/double_client.h"
#include "tests/report/report_fixtures.h"
#include "tests/ui_screens/window_test_support.h"
#include "ui/screens/input_windows.h"
#include "ui/screens/tip_windows.h"

namespace {

using screens_test::Pump;
using screens_test::PumpUntil;
using screens_test::RecordingWindow;
using Message = RecordingWindow::Message;

constexpr char kFeedbackPath[] = "/live/uninstall/addFeedback";

// The feedback requests the double has seen (it keeps those of earlier tests), after waiting
// `ms` for more.
size_t FeedbackRequests(unsigned ms) {
    return double_client::WaitForRequests(
               [](const double_client::RecordedRequest& r) { return r.path == kFeedbackPath; },
               SIZE_MAX, ms)
        .size();
}

std::wstring TextOf(ILayerControl* control) {
    std::wstring text;
    control->GetText(&text);
    return text;
}

class InputWindowsTest : public report_test::DoubleTest {
  protected:
    InputWindowsTest() : DoubleTest(kNoLibrary) {}
    void SetUp() override {
        DoubleTest::SetUp();
        if (HasFatalFailure())
            return;
        CStatistic::Instance()->SetType(L"bizhi");
    }
    void TearDown() override {
        CStatistic::Instance()->WaitForPendingReports(10000);
        HttpLibrary().Unload();  // a test may have loaded it
    }

    RecordingWindow host_{{ui::WM_TIP_INPUT_DONE}};
};

TEST_F(InputWindowsTest, EachBoxOpensItsEdit) {
    PhoneInputWnd phone;
    ASSERT_NE(phone.Create(host_.Hwnd(), ui::WM_TIP_INPUT_DONE, 540, 330), nullptr);
    QuestionInputWnd contact;
    ASSERT_NE(contact.Create(host_.Hwnd(), ui::WM_TIP_INPUT_DONE, 542, 468), nullptr);
    struct Case {
        const char* name;
        ui::LayerWindowCore& form;
        int box;
        CEditEx& edit;
    } cases[] = {
        {"phone number", phone, ui::kPhoneBoxId, phone.PhoneEdit()},
        {"SMS code", phone, ui::kCodeBoxId, phone.CodeEdit()},
        {"contact phone", contact, ui::kContactPhoneBoxId, contact.PhoneEdit()},
        {"WeChat", contact, ui::kContactWeixinBoxId, contact.WeixinEdit()},
        {"e-mail", contact, ui::kContactEmailBoxId, contact.EmailEdit()},
        {"QQ", contact, ui::kContactQqBoxId, contact.QqEdit()},
    };
    ShowWindow(phone.Hwnd(), SW_SHOWNA);
    ShowWindow(contact.Hwnd(), SW_SHOWNA);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.edit.Hwnd(), nullptr);
        EXPECT_FALSE(IsWindowVisible(c.edit.Hwnd()));  // the box's hint shows at first
        EXPECT_EQ(GetDlgCtrlID(c.edit.Hwnd()), 2000);
        SendMessageW(c.form.Hwnd(), WM_COMMAND, MAKEWPARAM(c.box, 0), 0);
        EXPECT_TRUE(IsWindowVisible(c.edit.Hwnd()));
    }
    // A press elsewhere on the phone form gives the empty phone box its hint back; a box with
    // text in it stays.
    screens_test::PostClick(phone.Hwnd(), 20, 300);
    Pump();
    EXPECT_FALSE(IsWindowVisible(phone.PhoneEdit().Hwnd()));
    SendMessageW(phone.Hwnd(), WM_COMMAND, MAKEWPARAM(ui::kPhoneBoxId, 0), 0);
    SetWindowTextW(phone.PhoneEdit().Hwnd(), L"138");
    screens_test::PostClick(phone.Hwnd(), 20, 300);
    Pump();
    EXPECT_TRUE(IsWindowVisible(phone.PhoneEdit().Hwnd()));
    // The limits of what can be typed.
    EXPECT_EQ(SendMessageW(phone.PhoneEdit().Hwnd(), EM_GETLIMITTEXT, 0, 0), 15);
    EXPECT_EQ(SendMessageW(contact.PhoneEdit().Hwnd(), EM_GETLIMITTEXT, 0, 0), 15);
    EXPECT_EQ(SendMessageW(contact.QqEdit().Hwnd(), EM_GETLIMITTEXT, 0, 0), 200);
}

TEST_F(InputWindowsTest, TheCodeButtonWaitsAMinuteCountedDownInItsLabel) {
    PhoneInputWnd form;
    ASSERT_NE(form.Create(host_.Hwnd(), ui::WM_TIP_INPUT_DONE, 540, 330), nullptr);
    SetWindowTextW(form.PhoneEdit().Hwnd(), L"13812345678");
    SendMessageW(form.Hwnd(), WM_COMMAND, MAKEWPARAM(ui::kCodeButtonId, 0), 0);
    EXPECT_EQ(form.GetTimers().count(ui::kCountdownId), 1u);
    EXPECT_TRUE(form.CodeButton()->IsVisible());  // until the first tick, a second later

    // The ticks of timer 207, sent rather than waited for.
    SendMessageW(form.Hwnd(), WM_TIMER, ui::kCountdownId, 0);
    EXPECT_EQ(TextOf(form.CountdownLabel()), L"59s后可点");
    EXPECT_TRUE(form.CountdownLabel()->IsVisible());
    EXPECT_FALSE(form.CodeButton()->IsVisible());
    for (int tick = 2; tick < 60; ++tick)
        SendMessageW(form.Hwnd(), WM_TIMER, ui::kCountdownId, 0);
    EXPECT_EQ(TextOf(form.CountdownLabel()), L"1s后可点");
    SendMessageW(form.Hwnd(), WM_TIMER, ui::kCountdownId, 0);  // the 60th
    EXPECT_FALSE(form.CountdownLabel()->IsVisible());
    EXPECT_TRUE(form.CodeButton()->IsVisible());
    EXPECT_EQ(form.GetTimers().count(ui::kCountdownId), 0u);
}

TEST_F(InputWindowsTest, APhoneNumberThatIsNoMobileNumberStartsNoCountdown) {
    PhoneInputWnd form;
    ASSERT_NE(form.Create(host_.Hwnd(), ui::WM_TIP_INPUT_DONE, 540, 330), nullptr);
    SetWindowTextW(form.PhoneEdit().Hwnd(), L"12345");
    SendMessageW(form.Hwnd(), WM_COMMAND, MAKEWPARAM(ui::kCodeButtonId, 0), 0);
    Pump();  // the error line changes through the form's own queue
    EXPECT_TRUE(form.ErrorLine()->IsVisible());
    EXPECT_EQ(TextOf(form.ErrorLine()), L"请重新输入手机号");
    EXPECT_TRUE(form.GetTimers().empty());
    EXPECT_TRUE(form.CodeButton()->IsVisible());
}

TEST_F(InputWindowsTest, TheContactFormRefusesWhatCannotBeSent) {
    struct Case {
        const char* name;
        const wchar_t* phone;
        const wchar_t* weixin;
        const wchar_t* error;
    } cases[] = {
        {"all boxes empty", L"", L"", L"请输入您的联系方式"},
        {"a phone number with a space", L"138 1234 5678", L"", L"请重新输入手机号"},
        {"a country code in front", L"+8613812345678", L"wx", L"请重新输入手机号"},
    };
    size_t before = FeedbackRequests(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuestionInputWnd form;
        ASSERT_NE(form.Create(host_.Hwnd(), ui::WM_TIP_INPUT_DONE, 542, 468), nullptr);
        EXPECT_FALSE(form.ErrorLine()->IsVisible());
        SetWindowTextW(form.PhoneEdit().Hwnd(), c.phone);
        SetWindowTextW(form.WeixinEdit().Hwnd(), c.weixin);
        SendMessageW(form.Hwnd(), WM_COMMAND, MAKEWPARAM(ui::kContactSubmitId, 0), 0);
        Pump();
        EXPECT_TRUE(form.ErrorLine()->IsVisible());
        EXPECT_EQ(TextOf(form.ErrorLine()), c.error);
    }
    Pump(100);
    EXPECT_TRUE(host_.Received().empty());
    EXPECT_EQ(FeedbackRequests(300), before);
}

TEST_F(InputWindowsTest, AcceptedContactDataTellsTheHostAndAServiceErrorShowsInTheErrorLine) {
    ASSERT_TRUE(HttpLibrary().Load(path::Join(path::ModuleDir(), L"ZemNetUL.dll")));
    {
        QuestionInputWnd form;
        ASSERT_NE(form.Create(host_.Hwnd(), ui::WM_TIP_INPUT_DONE, 542, 468), nullptr);
        // Only a WeChat id: no pattern check, the other fields go out empty.
        SetWindowTextW(form.WeixinEdit().Hwnd(), L"wx-kesti");
        SendMessageW(form.Hwnd(), WM_COMMAND, MAKEWPARAM(ui::kContactSubmitId, 0), 0);
        EXPECT_TRUE(PumpUntil([&] { return !host_.Received().empty(); }, 10000));
        std::vector<Message> expected = {{ui::WM_TIP_INPUT_DONE, 0, 0}};
        EXPECT_EQ(host_.Received(), expected);
        auto sent = double_client::WaitForRequests(
            [](const double_client::RecordedRequest& r) { return r.path == kFeedbackPath; }, 1,
            5000);
        ASSERT_FALSE(sent.empty());
        const double_client::RecordedRequest& last = sent.back();
        EXPECT_EQ(double_client::Keys(last.form),
                  (std::vector<std::string>{"phone", "weixin", "qq", "email"}));
        EXPECT_EQ(last.Field("weixin"), "wx-kesti");
        EXPECT_EQ(last.Field("phone"), "");
        EXPECT_FALSE(form.ErrorLine()->IsVisible());
    }
    {
        ASSERT_TRUE(double_client::SetMode(kFeedbackPath, "error"));
        QuestionInputWnd form;
        ASSERT_NE(form.Create(host_.Hwnd(), ui::WM_TIP_INPUT_DONE, 542, 468), nullptr);
        SetWindowTextW(form.PhoneEdit().Hwnd(), L"13812345678");
        SendMessageW(form.Hwnd(), WM_COMMAND, MAKEWPARAM(ui::kContactSubmitId, 0), 0);
        // The reply comes on the library's thread; the line changes on the window's.
        EXPECT_TRUE(PumpUntil([&] { return form.ErrorLine()->IsVisible() != 0; }, 10000));
        EXPECT_EQ(TextOf(form.ErrorLine()), L"double error");
        EXPECT_EQ(host_.Received().size(), 1u);  // only the first form's
    }
}

}  // namespace

namespace {

// Closing the contact form ends the program through its tip window's own close, which ends the
// flow without the questionnaire or another report, so the end of the run still cleans up.
TEST(ContactFormCloseTest, ClosesItsTipWindowAndNothingElse) {
    RecordingWindow host({WM_COMMAND, ui::WM_TIP_INPUT_DONE});
    QuestionInputWnd form;
    ASSERT_NE(form.Create(host.Hwnd(), ui::WM_TIP_INPUT_DONE, 542, 468), nullptr);
    SendMessageW(form.Hwnd(), WM_COMMAND, MAKEWPARAM(ui::kContactCloseId, 0), 0);
    PumpUntil([&] { return !host.Received().empty(); }, 2000);
    Pump(100);
    const std::vector<Message> expected = {{WM_COMMAND, MAKEWPARAM(ui::kTipCloseId, 0), 0}};
    EXPECT_EQ(host.Received(), expected);
}

}  // namespace
