// The retention tip windows for real: where they open, how they close, the result page their
// forms lead to, and the statistics every showing reports (to the service double).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "report/statistic.h"
#include "tests/report/double_client.h"
#include "tests/report/report_fixtures.h"
#include "tests/ui_screens/window_test_support.h"
#include "ui/screens/input_windows.h"
#include "ui/screens/tip_windows.h"
#include "ui/screens/window_messages.h"

namespace {

using screens_test::ClientSize;
using screens_test::PostClick;
using screens_test::Pump;
using screens_test::PumpUntil;
using screens_test::RecordingWindow;
using screens_test::WindowRect;
using Message = RecordingWindow::Message;

// The main window's place on the screen. Each tip window is expected at its top-left corner with
// the tip's own size added, so the advertising tip should cover {100, 80, 642, 360}.
constexpr RECT kMainPlace = {100, 80, 642, 464};

// The fixture runs against the service double without a library. It gives the statistics a type
// before any tip window reports, and waits in TearDown so that reports still queued land before
// the double is torn down rather than during a later test.
class TipWindowsTest : public report_test::DoubleTest {
  protected:
    TipWindowsTest() : DoubleTest(kNoLibrary) {}
    void SetUp() override {
        DoubleTest::SetUp();
        // A fatal failure in the double's setup leaves nothing to configure, so the statistics
        // type is left unset.
        if (HasFatalFailure())
            return;
        CStatistic::Instance()->SetType(L"bizhi");
    }
    void TearDown() override {
        CStatistic::Instance()->WaitForPendingReports(10000);
        DoubleTest::TearDown();
    }

    // The main window's way of opening a tip window.
    std::unique_ptr<CBaseTipWnd> Open(ui::TipWindow kind) {
        // The main window stands as both the main and the previous window. The pump lets the
        // creation and placement messages run before the caller measures anything.
        std::unique_ptr<CBaseTipWnd> tip = CreateTipWindow(kind);
        tip->SetMainWindow(main_.Hwnd());
        tip->SetPrevWindow(main_.Hwnd());
        tip->ShowWnd();
        Pump();
        return tip;
    }

    // Only the two feedback kinds own a separate form window. Any other kind, or a form not yet
    // created, gives null, and callers skip their form checks on null.
    HWND FormOf(CBaseTipWnd& tip) {
        if (auto* dyn = dynamic_cast<DynFeedbackWnd*>(&tip))
            return dyn->Form() ? dyn->Form()->Hwnd() : nullptr;
        if (auto* question = dynamic_cast<QuestionFeedbackWnd*>(&tip))
            return question->Form() ? question->Form()->Hwnd() : nullptr;
        return nullptr;
    }

    // It records only WM_UNINSTALL_FLOW, which is the one message the tips are expected to send
    // the main window.
    RecordingWindow main_{{WM_UNINSTALL_FLOW}, kMainPlace};
};

TEST_F(TipWindowsTest, EachKindOpensOnThePreviousWindowAtItsOwnSize) {
    struct Case {
        ui::TipWindow kind;
        int option;
        int width, height;
    } cases[] = {
        {ui::TipWindow::kAdvertising, 0, 542, 280},
        {ui::TipWindow::kLostBeans, 1, 542, 415},
        {ui::TipWindow::kFreeBeans, 2, 542, 387},
        {ui::TipWindow::kCallBack, 3, 538, 468},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        // Each numeric option 0 to 3 must give the same class as its enum kind, which is compared
        // by dynamic type below.
        std::unique_ptr<CBaseTipWnd> byOption = CreateTipWindow(c.option);
        ASSERT_NE(byOption, nullptr);
        std::unique_ptr<CBaseTipWnd> tip = Open(c.kind);
        EXPECT_EQ(typeid(*byOption), typeid(*tip));
        ASSERT_TRUE(tip->IsWindow());
        EXPECT_TRUE(IsWindowVisible(tip->Hwnd()));
        // The tip sits on the previous window's top-left corner. For the call-back tip that gives
        // {100, 80, 638, 548}.
        RECT expected = {kMainPlace.left, kMainPlace.top, kMainPlace.left + c.width,
                         kMainPlace.top + c.height};
        RECT actual = WindowRect(tip->Hwnd());
        EXPECT_TRUE(EqualRect(&expected, &actual))
            << actual.left << "," << actual.top << "," << actual.right << "," << actual.bottom;
        // WS_VISIBLE is masked out because visibility is checked on its own just above.
        EXPECT_EQ(GetWindowLongW(tip->Hwnd(), GWL_STYLE) & ~WS_VISIBLE, 0x86020000);
        tip->DestroyWnd();
        EXPECT_FALSE(tip->IsWindow());
    }
    // Options outside 0 to 3 give no window at all.
    EXPECT_EQ(CreateTipWindow(-1), nullptr);
    EXPECT_EQ(CreateTipWindow(4), nullptr);
}

// The page a click is made on.
enum class Page {
    kFirst,
    kResult,      // after the form's success (WM_TIP_INPUT_DONE)
    kSecondPage,  // LostFeedbackWnd's page two
};

// It brings the tip to the page a click is made on. kFirst does nothing. kResult posts the form's
// success and pumps 100 ms for the page to change. kSecondPage shows the second group directly,
// not through a click.
void GoTo(CBaseTipWnd& tip, Page page) {
    if (page == Page::kResult) {
        PostMessageW(tip.Hwnd(), ui::WM_TIP_INPUT_DONE, 0, 0);
        Pump(100);
    } else if (page == Page::kSecondPage) {
        tip.SecondGroup()->SetVisible(1, 1);
        Pump();
    }
}

// The double records each statistics report as a request to "/dot" whose "action" query names the
// event.
bool IsAction(const double_client::RecordedRequest& r, const char* action) {
    return r.path == "/dot" && r.QueryValue("action") == action;
}

// Every closing click must give exactly one WM_UNINSTALL_FLOW, with wParam 2 and lParam 0, and
// must hide the tip and its form.
TEST_F(TipWindowsTest, ClosingHidesAndPostsOneFlowMessage) {
    struct Case {
        const char* name;
        ui::TipWindow kind;
        Page page;
        POINT click;
        const char* event;  // reported besides, or null
    } cases[] = {
        {"advertising: close button", ui::TipWindow::kAdvertising, Page::kFirst, {523, 25}},
        {"advertising: 继续使用", ui::TipWindow::kAdvertising, Page::kFirst, {272, 231}},
        {"lost beans: close button", ui::TipWindow::kLostBeans, Page::kFirst, {523, 25}},
        // The product cannot be started here (it is not installed): the window closes anyway.
        {"lost beans: 登录找回", ui::TipWindow::kLostBeans, Page::kSecondPage, {271, 285}},
        {"free beans: close button", ui::TipWindow::kFreeBeans, Page::kFirst, {523, 25}},
        {"free beans: 继续使用",
         ui::TipWindow::kFreeBeans,
         Page::kResult,
         {272, 246},
         "bean_continue_use"},
        {"call-back: close button", ui::TipWindow::kCallBack, Page::kFirst, {519, 25}},
        {"call-back: 好的", ui::TipWindow::kCallBack, Page::kResult, {272, 240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The double keeps earlier requests, so the reports already there are counted first. With
        // 0 and 0 the call returns what is already recorded.
        size_t before = 0;
        if (c.event) {
            CStatistic::Instance()->WaitForPendingReports(10000);
            before = double_client::WaitForRequests(
                         [&](const auto& r) { return IsAction(r, c.event); }, 0, 0)
                         .size();
        }
        // A fresh main window for each case makes Received() start empty, rather than gathering
        // every case's messages as main_ would.
        RecordingWindow main({WM_UNINSTALL_FLOW}, kMainPlace);
        std::unique_ptr<CBaseTipWnd> tip = CreateTipWindow(c.kind);
        tip->SetMainWindow(main.Hwnd());
        tip->SetPrevWindow(main.Hwnd());
        tip->ShowWnd();
        Pump();
        GoTo(*tip, c.page);
        PostClick(tip->Hwnd(), c.click.x, c.click.y);
        // The test waits up to 3 s for the first message, then pumps 200 ms more so that a
        // duplicate message would show up in the comparison.
        EXPECT_TRUE(PumpUntil([&] { return !main.Received().empty(); }, 3000));
        Pump(200);  // a second message would be here by now
        std::vector<Message> expected = {{WM_UNINSTALL_FLOW, 2, 0}};
        EXPECT_EQ(main.Received(), expected);
        // Hidden, not destroyed: the main window decides what follows.
        EXPECT_TRUE(tip->IsWindow());
        EXPECT_FALSE(IsWindowVisible(tip->Hwnd()));
        if (HWND form = FormOf(*tip)) {
            EXPECT_FALSE(IsWindowVisible(form));
        }
        // The test waits for one more report than before, then expects exactly that count, so the
        // event is reported once per click.
        if (c.event) {
            EXPECT_EQ(double_client::WaitForRequests(
                          [&](const auto& r) { return IsAction(r, c.event); }, before + 1, 10000)
                          .size(),
                      before + 1);
        }
        tip->DestroyWnd();
    }
}

// On page two, that page's own close button at (441, 91) only hides the second group. The content
// group and the window stay visible, and no flow message reaches the main window.
TEST_F(TipWindowsTest, LostBeansPageTwoClosesBackToPageOne) {
    std::unique_ptr<CBaseTipWnd> tip = Open(ui::TipWindow::kLostBeans);
    ASSERT_NE(tip->SecondGroup(), nullptr);
    EXPECT_FALSE(tip->SecondGroup()->IsVisible());
    GoTo(*tip, Page::kSecondPage);
    PostClick(tip->Hwnd(), 441, 91);  // the page's own close button, 205
    Pump(200);
    EXPECT_FALSE(tip->SecondGroup()->IsVisible());
    EXPECT_TRUE(tip->ContentGroup()->IsVisible());
    EXPECT_TRUE(IsWindowVisible(tip->Hwnd()));
    EXPECT_TRUE(main_.Received().empty());
    tip->DestroyWnd();
}

TEST_F(TipWindowsTest, TheFormsSuccessBringsTheResultPageOnlyOnceTheWindowExists) {
    struct Case {
        ui::TipWindow kind;
        SIZE input;
    } cases[] = {
        {ui::TipWindow::kFreeBeans, {542, 387}},
        {ui::TipWindow::kCallBack, {538, 468}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        std::unique_ptr<CBaseTipWnd> tip = CreateTipWindow(c.kind);
        // Before the window exists there is nothing to change.
        LRESULT result = 0;
        // The message is handled with no window behind it; it must neither create the window nor
        // build its groups.
        tip->ProcessWindowMessage(nullptr, ui::WM_TIP_INPUT_DONE, 1, 0, result);
        EXPECT_FALSE(tip->IsWindow());
        EXPECT_EQ(tip->ContentGroup(), nullptr);

        tip->SetMainWindow(main_.Hwnd());
        tip->SetPrevWindow(main_.Hwnd());
        tip->ShowWnd();
        Pump();
        // Once shown, the window has the form's input size and its result content stays hidden.
        ASSERT_NE(tip->ContentGroup(), nullptr);
        EXPECT_EQ(ClientSize(tip->Hwnd()).cx, c.input.cx);
        EXPECT_EQ(ClientSize(tip->Hwnd()).cy, c.input.cy);
        EXPECT_FALSE(tip->ContentGroup()->IsVisible());
        // The form is in front, on the tip window's corner, and follows it.
        HWND form = FormOf(*tip);
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(IsWindowVisible(form));
        EXPECT_EQ(GetWindow(form, GW_OWNER), tip->Hwnd());
        // The tip is moved only. The form must follow it to the same top-left corner, (300, 200).
        SetWindowPos(tip->Hwnd(), nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        Pump();
        EXPECT_EQ(WindowRect(form).left, 300);
        EXPECT_EQ(WindowRect(form).top, 200);

        // After success both kinds change to the same 542 × 300 result page and hide the form.
        PostMessageW(tip->Hwnd(), ui::WM_TIP_INPUT_DONE, 1, 0);
        Pump(100);
        EXPECT_EQ(ClientSize(tip->Hwnd()).cx, 542);
        EXPECT_EQ(ClientSize(tip->Hwnd()).cy, 300);
        EXPECT_TRUE(tip->ContentGroup()->IsVisible());
        EXPECT_TRUE(IsWindowVisible(tip->Hwnd()));
        EXPECT_FALSE(IsWindowVisible(form));
        tip->DestroyWnd();
    }
}

// There are three showings: the one in Open, and two more after HideWnd on the window that already
// exists. Each reports uninst_cancel_set once. The final zero-wait count, taken after the pending
// reports are drained, shows that no fourth report came.
TEST_F(TipWindowsTest, EveryShowingReportsTheCancelledUninstall) {
    auto isCancel = [](const double_client::RecordedRequest& r) {
        return r.path == "/dot" && r.QueryValue("action") == "uninst_cancel_set";
    };
    // The double keeps what earlier tests sent.
    CStatistic::Instance()->WaitForPendingReports(10000);
    size_t before = double_client::WaitForRequests(isCancel, 0, 0).size();
    std::unique_ptr<CBaseTipWnd> tip = Open(ui::TipWindow::kAdvertising);
    tip->HideWnd();
    tip->ShowWnd();  // again, on the window that exists
    tip->ShowWnd();
    EXPECT_EQ(double_client::WaitForRequests(isCancel, before + 3, 10000).size(), before + 3);
    CStatistic::Instance()->WaitForPendingReports(10000);
    EXPECT_EQ(double_client::WaitForRequests(isCancel, 0, 0).size(), before + 3);
    tip->DestroyWnd();
}

// The captions of the text buttons (41 to 44 px tall) stand in the middle of the button, across
// and down; the form windows' buttons too.
void CollectCaptions(CLayerControlGroup* group, std::vector<std::pair<std::wstring, int>>& out) {
    // It walks the groups depth-first in child order and records each button with a non-empty
    // caption, together with its text format. A null group adds nothing.
    for (size_t i = 0; group && i < group->ChildCount(); ++i) {
        ILayerControl* child = group->ChildAt(i);
        if (auto* inner = dynamic_cast<CLayerControlGroup*>(child)) {
            CollectCaptions(inner, out);
        } else if (auto* button = dynamic_cast<CLayerButtonCtrl*>(child)) {
            std::wstring text;
            button->GetText(&text);
            if (!text.empty())
                out.emplace_back(text, button->GetTextFormat());
        }
    }
}

TEST_F(TipWindowsTest, TextButtonsCentreTheirCaptionsBothWays) {
    using Captions = std::vector<std::pair<std::wstring, int>>;
    // Every expected caption in the cases below carries this text format value.
    constexpr int kCentred = 0x11;
    struct Case {
        ui::TipWindow kind;
        Captions captions;  // the tip window's, then its form's
    } cases[] = {
        {ui::TipWindow::kAdvertising, {{L"继续使用", kCentred}}},
        {ui::TipWindow::kLostBeans, {{L"绑定手机号", kCentred}, {L"登录找回", kCentred}}},
        {ui::TipWindow::kFreeBeans,
         {{L"继续使用", kCentred}, {L"获取验证码", kCentred}, {L"领取壁纸豆", kCentred}}},
        {ui::TipWindow::kCallBack, {{L"好的", kCentred}, {L"提交", kCentred}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        std::unique_ptr<CBaseTipWnd> tip = Open(c.kind);
        ASSERT_TRUE(tip->IsWindow());
        Captions captions;
        // The tip's own captions come first, then its form's for the two feedback kinds. The
        // vector comparison therefore checks order as well as content.
        CollectCaptions(tip->GetRootView(), captions);
        if (auto* dyn = dynamic_cast<DynFeedbackWnd*>(tip.get()))
            CollectCaptions(dyn->Form()->GetRootView(), captions);
        if (auto* question = dynamic_cast<QuestionFeedbackWnd*>(tip.get()))
            CollectCaptions(question->Form()->GetRootView(), captions);
        EXPECT_EQ(captions, c.captions);
        tip->DestroyWnd();
    }
}

}  // namespace
