// The main window, the questionnaire and the progress window as the user meets them: the layout
// of the main window, the option cards, the ways out, the questionnaire's answers, the end of the
// uninstall, the second start's activation and the silent run through the same screens. The
// uninstall engine is a fake that records what the screens ask of it; the engine's callbacks are
// made by the test, on the threads the engine would use.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/path.h"
#include "base/reg_key.h"
#include "base/strings.h"
#include "report/http_library.h"
#include "report/statistic.h"
#include "report/uninstall_config.h"
#include "ui/layer/layer_controls.h"
#include "ui/layer/skin.h"
#include "ui/screens/main_wnd.h"
#include "ui/screens/silent.h"
#include "ui/screens/tip_windows.h"
#include "ui/screens/window_messages.h"
#include "tests/report/double_client.h"
#include "tests/report/report_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

namespace {

using double_client::RecordedRequest;
using ui::LayerWindowCore;

// The uninstall engine as the screens see it: records what they ask for.
class FakeTask : public IUninstallTask {
  public:
    int PreInitCheck() override { return 0; }
    bool InitConfig(HMODULE, int, const wchar_t*, const wchar_t*) override { return true; }
    // Records each start and keeps the callback the screens pass in. The tests check that this
    // callback is the progress window, and RealEndLater later calls through it from another
    // thread.
    void StartUninstall(IUninstallCallback* callback) override {
        ++starts;
        this->callback = callback;
    }
    void WriteLog(const wchar_t*) override {}
    bool IsGameCenterUnplayed() override { return false; }
    void SetUninstallGameCenter(bool) override {}
    bool IsGameCenterOfThisProduct() override { return false; }
    // removeUserData starts at -1, so a test can tell "never asked" apart from an explicit false
    // (0) or true (1).
    void SetRemoveUserData(bool remove) override { removeUserData = remove ? 1 : 0; }
    void SetInstallDir(const wchar_t* dir) override { installDir = dir; }
    // Copies only when the path and its terminator fit, that is when size < capacity. With
    // capacity 10 and a 10-character path nothing is copied, and the caller's buffer stays as it
    // was.
    void GetInstallDir(wchar_t* buffer, int capacity) override {
        if (buffer && static_cast<int>(installDir.size()) < capacity)
            wcscpy(buffer, installDir.c_str());
    }
    // Counted rather than acted on; every flow that ends is expected to detach exactly once.
    void DetachCallback() override { ++detaches; }
    bool CanUninstall() override { return true; }
    void Shutdown() override {}

    int starts = 0;
    // Stays nullptr until StartUninstall runs. RealEndLater dereferences it, so it may only be
    // used after the screens have started the uninstall.
    IUninstallCallback* callback = nullptr;
    int removeUserData = -1;
    std::wstring installDir;
    int detaches = 0;
};

// Dispatches this thread's messages until `done` holds or `timeoutMs` passed; true when `done`
// held. WM_QUIT, which ends the program's loop, is counted, not dispatched.
class Pump {
  public:
    // Each round drains every queued message before testing `done`, so a condition that a
    // dispatched handler makes true is seen before the timeout check. The wait then sleeps at most
    // 10 ms, and new input of any kind wakes it early. The unsigned subtraction of tick counts
    // stays correct across a GetTickCount wraparound.
    bool Until(const std::function<bool()>& done, DWORD timeoutMs = 3000) {
        DWORD start = GetTickCount();
        for (;;) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                // The main window ends the flow by posting WM_QUIT. Dispatching it would do
                // nothing useful here, so it is only counted, and MainClosed reads that count.
                if (msg.message == WM_QUIT) {
                    ++quits;
                    continue;
                }
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            // An empty std::function never satisfies this test, which is how For waits out the
            // whole period.
            if (done && done())
                return true;
            if (GetTickCount() - start >= timeoutMs)
                return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    }
    // Pumps for `ms` milliseconds whatever happens, so messages posted by handlers settle before
    // the next check.
    void For(DWORD ms) { Until({}, ms); }

    int quits = 0;
};

// A click as the mouse makes it, at client coordinates of `window`.
void Click(HWND window, int x, int y) {
    // SendMessageW runs each handler before returning, so the click has been fully handled when
    // Click returns. The move comes first so that a control tracking the pointer sees it over
    // itself before the press.
    LPARAM at = MAKELPARAM(x, y);
    SendMessageW(window, WM_MOUSEMOVE, 0, at);
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(window, WM_LBUTTONUP, 0, at);
}

// The centre of a control's rectangle (window coordinates).
POINT CenterOf(LayerWindowCore& window, int id) {
    // A missing control records a failure but does not stop the test; its rectangle stays zero and
    // the centre comes out as (0, 0).
    ILayerControl* control = window.GetRootView()->GetChild(id);
    EXPECT_NE(control, nullptr) << "control " << id;
    RECT r = {};
    if (control)
        control->GetWindowRect(&r);
    // For example, card 1008 at (51, 179), sized 216 by 106, has its centre at (159, 232).
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void ClickControl(LayerWindowCore& window, int id) {
    // Looks the id up in the root view only, so controls nested in a panel need their own lookup
    // (see the questionnaire invitation test).
    POINT at = CenterOf(window, id);
    Click(window.Hwnd(), at.x, at.y);
}

CLayerCheckboxCtrl* Checkbox(LayerWindowCore& window, int id) {
    // Yields nullptr both when the id is absent and when the control is not a checkbox.
    return dynamic_cast<CLayerCheckboxCtrl*>(window.GetRootView()->GetChild(id));
}

bool IsShown(LayerWindowCore& window, int id) {
    ILayerControl* control = window.GetRootView()->GetChild(id);
    return control && control->IsVisible();
}

// A control as a person finds it: where it is (window coordinates) and what it says.
struct Place {
    int id;
    int x, y, width, height;
    const wchar_t* text;
};

void ExpectPlaces(LayerWindowCore& window, const std::vector<Place>& places) {
    // ASSERT_NE inside this void helper returns from the helper only. The places after a missing
    // control go unchecked, while the calling test carries on.
    for (const Place& p : places) {
        ILayerControl* control = window.GetRootView()->GetChild(p.id);
        ASSERT_NE(control, nullptr) << p.id;
        RECT r;
        control->GetWindowRect(&r);
        EXPECT_EQ(r.left, p.x) << p.id;
        EXPECT_EQ(r.top, p.y) << p.id;
        EXPECT_EQ(r.right - r.left, p.width) << p.id;
        EXPECT_EQ(r.bottom - r.top, p.height) << p.id;
        std::wstring text;
        // Controls that show no text, such as the close and minimize buttons, are expected to give
        // an empty string.
        control->GetText(&text);
        EXPECT_EQ(text, p.text) << p.id;
    }
}

RECT WindowRectOf(HWND window) {
    RECT r = {};
    GetWindowRect(window, &r);
    return r;
}

// The statistics events that reached the double so far.
int CountEvents(const std::string& action) {
    // Counts only what has already arrived, without waiting; tests call it after a wait and a
    // settling pump.
    int count = 0;
    for (const RecordedRequest& r : double_client::Requests()) {
        if (r.path == "/dot" && r.QueryValue("action") == action)
            ++count;
    }
    return count;
}

bool WaitForEvent(const std::string& action, unsigned timeoutMs = 5000) {
    // Waits for one matching /dot request and reports whether one came within the timeout.
    return !double_client::WaitForRequests(
                [&](const RecordedRequest& r) {
                    return r.path == "/dot" && r.QueryValue("action") == action;
                },
                1, timeoutMs)
                .empty();
}

class MainFlowTest : public report_test::DoubleTest {
  protected:
    void SetUp() override {
        DoubleTest::SetUp();
        // If the double's own setup failed fatally, the rest of the setup is skipped, and gtest
        // skips the test body as well.
        if (HasFatalFailure())
            return;
        CStatistic::Instance()->SetType(L"bizhi");
        // Silent mode is switched with a free function, and TearDown resets it, so a silent test
        // does not carry over into the next one.
        SetSilentRun(false);
        // The fake reports a folder that really exists as the install directory.
        task_.installDir = installDir_.Path();
    }
    void TearDown() override {
        // The main window and its screens are destroyed before the double's TearDown runs.
        main_.reset();
        SetSilentRun(false);
        DoubleTest::TearDown();
    }

    // Creates the main window as RunMainWindow does; with `recordTips` "解决问题" only records
    // the option it would open a tip window for.
    CMainWnd& OpenMain(bool recordTips = true) {
        // The release callback counts calls; each test that ends the flow expects exactly one.
        main_ = std::make_unique<CMainWnd>(task_, [this] { ++released_; });
        if (recordTips) {
            // Returning an empty pointer means no real tip window is made. Only the option index
            // is kept: 0 for the first card and 3 for the second, as
            // SolveOpensTheTipWindowOfTheChosenOption shows.
            main_->SetTipFactory([this](int option) {
                tipOptions_.push_back(option);
                return std::unique_ptr<CBaseTipWnd>();
            });
        }
        EXPECT_NE(main_->Create(), nullptr);
        return *main_;
    }
    // Requires both a posted WM_QUIT and a destroyed main window; a quit left over from an earlier
    // window would otherwise satisfy it.
    bool MainClosed() { return pump_.quits > 0 && !main_->IsWindow(); }

    // The engine's last call comes from its worker thread after the end-of-uninstall report;
    // the main window's close waits for it.
    std::thread RealEndLater(DWORD delayMs) {
        // The callback pointer is read here on the test thread, so the worker never touches task_.
        // The flag is set before the call: a close that truly waited for the call can only finish
        // with the flag already true.
        IUninstallCallback* callback = task_.callback;
        return std::thread([this, callback, delayMs] {
            Sleep(delayMs);
            realEndCalled_ = true;
            callback->OnRealInstallEnd();
        });
    }

    // Who uses the product decides whether the questionnaire address is fetched: none of these
    // tests may fetch it but the one that says so (the address stays for the process).
    report_test::ScopedRegString pid_{HKEY_CURRENT_USER, L"Software\\KestiWallPaper", L"pid",
                                      L"rovozazo"};
    // A null value keeps this registry value absent for the duration of the test. The same
    // convention is used with fbdata, where an absent value makes ReadRegString return false.
    report_test::ScopedRegString unistDate_{HKEY_CURRENT_USER, L"Software\\KestiWallPaperEver",
                                            L"unistdate", nullptr};
    test_support::TempFolder installDir_;
    FakeTask task_;
    int released_ = 0;
    // Atomic because the worker thread writes it while the test thread reads it.
    std::atomic<bool> realEndCalled_ = false;
    std::vector<int> tipOptions_;
    std::unique_ptr<CMainWnd> main_;
    // One pump serves the whole test, and its quit count accumulates; tests that open several main
    // windows reset it before each one.
    Pump pump_;
};

TEST_F(MainFlowTest, OpensWithTwoCardsTheFirstChecked) {
    CMainWnd& main = OpenMain();
    RECT client = {};
    GetClientRect(main.Hwnd(), &client);
    // The main window's client area is 542 by 384 pixels, and the window is layered.
    EXPECT_EQ(client.right, 542);
    EXPECT_EQ(client.bottom, 384);
    EXPECT_TRUE(IsWindowVisible(main.Hwnd()));
    EXPECT_EQ(GetWindowLongW(main.Hwnd(), GWL_EXSTYLE) & WS_EX_LAYERED, WS_EX_LAYERED);
    EXPECT_EQ(FindWindowW(L"KestiWallPaperSetupMainWnd", nullptr), main.Hwnd());
    // Two options are offered, matching the two cards. Cards 1009 and 1010 must not exist, and the
    // first card is the one selected at start.
    EXPECT_EQ(main.GetOptions(), (std::vector<int>{1, 4}));
    EXPECT_EQ(main.GetScreenState(), CMainWnd::kStateMain);

    // The background of the 384-pixel window.
    auto* background = dynamic_cast<CLayerImageCtrl*>(main.GetRootView()->ChildAt(0));
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->GetImage(), ui::GetImage(306));

    struct Card {
        int id, x, y;
        int checked;
    } cards[] = {{1008, 51, 179, 1}, {1011, 280, 179, 0}};
    for (const Card& c : cards) {
        CLayerCheckboxCtrl* card = Checkbox(main, c.id);
        ASSERT_NE(card, nullptr) << c.id;
        RECT r;
        card->GetWindowRect(&r);
        EXPECT_EQ(r.left, c.x) << c.id;
        EXPECT_EQ(r.top, c.y) << c.id;
        EXPECT_EQ(r.right - r.left, 216) << c.id;
        EXPECT_EQ(r.bottom - r.top, 106) << c.id;
        EXPECT_EQ(card->GetCheck(), c.checked) << c.id;
    }
    for (int absent : {1009, 1010})
        EXPECT_EQ(main.GetRootView()->GetChild(absent), nullptr) << absent;
    EXPECT_EQ(main.GetSelectedOption(), 0);
    ExpectPlaces(main, {
                           {CMainWnd::kCloseButtonId, 514, 16, 18, 18, L""},
                           {CMainWnd::kMinimizeButtonId, 482, 22, 20, 6, L""},
                           {CMainWnd::kContinueButtonId, 320, 334, 96, 35, L"继续卸载"},
                           {CMainWnd::kSolveButtonId, 420, 334, 96, 35, L"解决问题"},
                       });
}

TEST_F(MainFlowTest, CardsActLikeRadioButtons) {
    CMainWnd& main = OpenMain();
    struct Step {
        int clicked;
        int firstChecked, secondChecked, selected;
        const char* event;
        int events;  // of that kind so far
    } steps[] = {
        {1011, 0, 1, 3, "get_vip_click", 1},
        {1011, 0, 1, 3, "get_vip_click", 2},  // a checked card clicked again stays checked
        {1008, 1, 0, 0, "ads_overmuch_click", 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.event);
        ClickControl(main, s.clicked);
        // Waits until the selection changes, then pumps 50 ms more so that follow-up messages land
        // before the checkbox states are read.
        ASSERT_TRUE(pump_.Until([&] { return main.GetSelectedOption() == s.selected; }));
        pump_.For(50);
        EXPECT_EQ(Checkbox(main, 1008)->GetCheck(), s.firstChecked);
        EXPECT_EQ(Checkbox(main, 1011)->GetCheck(), s.secondChecked);
        EXPECT_TRUE(double_client::WaitForRequests(
                        [&](const RecordedRequest& r) {
                            return r.path == "/dot" && r.QueryValue("action") == s.event;
                        },
                        s.events, 5000)
                        .size() >= static_cast<size_t>(s.events));
    }
}

TEST_F(MainFlowTest, SolveOpensTheTipWindowOfTheChosenOption) {
    CMainWnd& main = OpenMain();
    ClickControl(main, CMainWnd::kSolveButtonId);
    ASSERT_TRUE(pump_.Until([&] { return tipOptions_.size() == 1; }));
    ClickControl(main, 1011);
    ClickControl(main, CMainWnd::kSolveButtonId);
    ASSERT_TRUE(pump_.Until([&] { return tipOptions_.size() == 2; }));
    // The first Solve uses the default card and gives option 0; after the second card is clicked,
    // Solve gives option 3.
    EXPECT_EQ(tipOptions_, (std::vector<int>{0, 3}));
    EXPECT_TRUE(WaitForEvent("ads_select_solve"));
    EXPECT_TRUE(WaitForEvent("get_vip_success"));
}

TEST_F(MainFlowTest, SolveShowsTheTipWindowInPlaceOfTheMainWindow) {
    report_test::ScopedRegString fbdata(HKEY_CURRENT_USER, L"SOFTWARE\\KestiWallPaper", L"fbdata",
                                        nullptr);
    struct Case {
        int card;
        const char* kind;
        std::function<bool(CBaseTipWnd*)> isKind;
        bool stopsAdvertising;
    } cases[] = {
        {1008, "AdvFeedbackWnd",
         [](CBaseTipWnd* tip) { return dynamic_cast<AdvFeedbackWnd*>(tip) != nullptr; }, true},
        {1011, "QuestionFeedbackWnd",
         [](CBaseTipWnd* tip) { return dynamic_cast<QuestionFeedbackWnd*>(tip) != nullptr; },
         false},
    };
    // fbdata is cleared before each case, so its presence afterwards shows what that case's Solve
    // wrote: the first card's tip window writes it and the second card's does not.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        fbdata.Set(nullptr);
        // The previous case ended with a quit that was counted; without this reset, MainClosed
        // would already hold for the new window.
        pump_.quits = 0;
        // Real tip windows are made here. OpenMain replaces main_, which destroys the previous
        // case's window.
        CMainWnd& main = OpenMain(false);
        RECT mainRect = WindowRectOf(main.Hwnd());
        ClickControl(main, c.card);
        pump_.For(50);
        ClickControl(main, CMainWnd::kSolveButtonId);
        ASSERT_TRUE(pump_.Until([&] { return main.TipWindow() && main.TipWindow()->IsWindow(); }));
        CBaseTipWnd* tip = main.TipWindow();
        EXPECT_TRUE(c.isKind(tip));
        EXPECT_TRUE(IsWindowVisible(tip->Hwnd()));
        EXPECT_FALSE(IsWindowVisible(main.Hwnd()));
        EXPECT_EQ(main.GetScreenState(), CMainWnd::kStateTip);
        RECT tipRect = WindowRectOf(tip->Hwnd());
        // The tip window opens at the main window's top-left corner, in its place.
        EXPECT_EQ(tipRect.left, mainRect.left);
        EXPECT_EQ(tipRect.top, mainRect.top);
        std::wstring when;
        EXPECT_EQ(
            base::ReadRegString(HKEY_CURRENT_USER, L"SOFTWARE\\KestiWallPaper", L"fbdata", when),
            c.stopsAdvertising);

        // A second start finds the tip window in front of the user.
        ShowWindow(tip->Hwnd(), SW_MINIMIZE);
        // A second start posts this message. It brings the minimized tip window back while the
        // main window stays hidden.
        PostMessageW(main.Hwnd(), WM_ACTIVATE_SCREEN, 0, 0);
        EXPECT_TRUE(pump_.Until([&] { return !IsIconic(tip->Hwnd()); }));
        EXPECT_FALSE(IsWindowVisible(main.Hwnd()));

        // The tip window's close button (its click posts the command) ends the program.
        PostMessageW(tip->Hwnd(), WM_COMMAND, ui::kTipCloseId, 0);
        EXPECT_TRUE(pump_.Until([&] { return MainClosed(); }));
    }
}

TEST_F(MainFlowTest, CloseControlEndsTheFlow) {
    test_support::LogCapture log;
    CMainWnd& main = OpenMain();
    ClickControl(main, CMainWnd::kCloseButtonId);
    ASSERT_TRUE(pump_.Until([&] { return MainClosed(); }));
    // Closing from the main screen releases once, detaches once and never starts the engine.
    EXPECT_EQ(released_, 1);
    EXPECT_EQ(task_.detaches, 1);
    EXPECT_EQ(task_.starts, 0);
    EXPECT_TRUE(log.Contains(L"CMainWnd::OnClose"));
    EXPECT_TRUE(log.Contains(L"CMainWnd::OnClose finish"));
    EXPECT_TRUE(WaitForEvent("uninst_cancel_start"));
}

TEST_F(MainFlowTest, QuestionnaireAnswersGoOutAndTheUninstallStarts) {
    CMainWnd& main = OpenMain();
    RECT mainRect = WindowRectOf(main.Hwnd());
    ClickControl(main, CMainWnd::kContinueButtonId);
    CQuestionWnd& question = main.QuestionWindow();
    ASSERT_TRUE(pump_.Until([&] { return question.IsWindow(); }));
    EXPECT_TRUE(IsWindowVisible(question.Hwnd()));
    EXPECT_FALSE(IsWindowVisible(main.Hwnd()));
    EXPECT_EQ(main.GetScreenState(), CMainWnd::kStateQuestionnaire);
    RECT questionRect = WindowRectOf(question.Hwnd());
    EXPECT_EQ(questionRect.left, mainRect.left);
    EXPECT_EQ(questionRect.top, mainRect.top);
    // The questionnaire has the main window's position and size.
    EXPECT_EQ(questionRect.right - questionRect.left, 542);
    EXPECT_EQ(questionRect.bottom - questionRect.top, 384);
    // Plain mode: the window hosts a real edit box.
    EXPECT_EQ(GetWindowLongW(question.Hwnd(), GWL_EXSTYLE) & WS_EX_LAYERED, 0);
    ExpectPlaces(question, {
                               {1000, 25, 115, 115, 20, L"推送过多"},
                               {1001, 214, 115, 115, 20, L"广告过多"},
                               {1002, 389, 115, 115, 20, L"有更好的选择"},
                               {1003, 25, 155, 115, 20, L"内容欠丰富"},
                               {1004, 214, 155, 115, 20, L"不健康内容"},
                               {1005, 389, 155, 115, 20, L"就是不喜欢"},
                               {CQuestionWnd::kCancelButtonId, 312, 337, 96, 32, L""},
                               {CQuestionWnd::kUninstallButtonId, 419, 337, 96, 32, L"卸载"},
                               {CQuestionWnd::kCloseButtonId, 514, 10, 18, 18, L""},
                               {CQuestionWnd::kMinimizeButtonId, 482, 16, 20, 6, L""},
                           });
    HWND edit = question.SuggestionEdit().Hwnd();
    ASSERT_NE(edit, nullptr);
    RECT editRect = {};
    GetWindowRect(edit, &editRect);
    // The two corners of the RECT are converted as two POINTs from screen coordinates into the
    // questionnaire's client coordinates.
    MapWindowPoints(HWND_DESKTOP, question.Hwnd(), reinterpret_cast<POINT*>(&editRect), 2);
    EXPECT_EQ(editRect.left, 26);
    EXPECT_EQ(editRect.top, 203);
    EXPECT_EQ(editRect.right, 500);
    EXPECT_EQ(editRect.bottom, 296);
    // The suggestion box is a real child edit with control id 2000.
    EXPECT_EQ(GetDlgCtrlID(edit), 2000);
    EXPECT_EQ(question.SuggestionEdit().GetHint(), L"如有其他建议，请在这里告诉我们");
    EXPECT_TRUE(WaitForEvent("continue_uninstall"));

    // The hint edit hides itself when it loses the focus while empty; nothing else draws the hint
    // here, so the box must come back, ready for the next click.
    SetFocus(edit);
    // Moving the focus away from the empty edit triggers its hide-on-blur behaviour; the checks
    // below require it to be visible again with its hint showing.
    SetFocus(question.Hwnd());
    pump_.For(50);
    EXPECT_TRUE(IsWindowVisible(edit));
    EXPECT_TRUE(question.SuggestionEdit().ShowsHint());

    for (int id : {1000, 1002, 1005})
        ClickControl(question, id);
    pump_.For(100);
    // The checked reasons are listed in ascending id order.
    EXPECT_EQ(question.CheckedReasons(), (std::vector<int>{1000, 1002, 1005}));
    SetWindowTextW(edit, L"太卡了");
    ClickControl(question, CQuestionWnd::kUninstallButtonId);

    CProgressWnd& progress = main.ProgressWindow();
    ASSERT_TRUE(pump_.Until([&] { return task_.starts == 1; }));
    // The progress window is the callback handed to the engine.
    EXPECT_EQ(task_.callback, static_cast<IUninstallCallback*>(&progress));
    // Uninstalling from the questionnaire asks the engine to remove user data.
    EXPECT_EQ(task_.removeUserData, 1);
    EXPECT_EQ(main.GetScreenState(), CMainWnd::kStateProgress);
    EXPECT_FALSE(IsWindowVisible(question.Hwnd()));
    ASSERT_TRUE(progress.IsWindow());
    EXPECT_TRUE(IsWindowVisible(progress.Hwnd()));
    RECT progressRect = WindowRectOf(progress.Hwnd());
    EXPECT_EQ(progressRect.left, questionRect.left);
    EXPECT_EQ(progressRect.top, questionRect.top);
    EXPECT_EQ(progressRect.right - progressRect.left, 542);
    // The progress window keeps the questionnaire's top-left corner but is only 302 pixels high.
    EXPECT_EQ(progressRect.bottom - progressRect.top, 302);

    auto posted = double_client::WaitForRequests(
        [](const RecordedRequest& r) { return r.path == "/live/uninstall/addUninstallReason"; }, 1,
        10000);
    ASSERT_EQ(posted.size(), 1u);
    // The three checked reasons reach the service as one field, joined by '|'. The suggestion
    // arrives as a fixed byte string built from the edit's text.
    EXPECT_EQ(posted[0].Field("reason"), "11|13|16");
    EXPECT_EQ(posted[0].Field("suggest"),
              "\xE3\x80\x90Kesti\xE3\x80\x91\xE5\xA4\xAA\xE5\x8D\xA1\xE4\xBA\x86");

    // Asking twice does not start a second uninstall.
    PostMessageW(main.Hwnd(), WM_UNINSTALL_FLOW, kFlowQuestionnaire, 1);
    pump_.For(100);
    EXPECT_EQ(task_.starts, 1);
}

TEST_F(MainFlowTest, QuestionnaireCancelEndsWithoutUninstalling) {
    struct Case {
        const char* how;
        std::function<void(CQuestionWnd&)> cancel;
        int cancelEvents;
    } cases[] = {
        {"close button", [](CQuestionWnd& q) { ClickControl(q, CQuestionWnd::kCloseButtonId); }, 1},
        {"cancel button", [](CQuestionWnd& q) { ClickControl(q, CQuestionWnd::kCancelButtonId); },
         2},
        {"WM_CLOSE", [](CQuestionWnd& q) { SendMessageW(q.Hwnd(), WM_CLOSE, 0, 0); }, 2},
    };
    // The closing paths differ in how many uninstall_cancel_question events they send: one for the
    // close button, two for the cancel button and for WM_CLOSE.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        pump_.quits = 0;
        released_ = 0;
        CMainWnd& main = OpenMain();
        ClickControl(main, CMainWnd::kContinueButtonId);
        ASSERT_TRUE(pump_.Until([&] { return main.QuestionWindow().IsWindow(); }));
        c.cancel(main.QuestionWindow());
        ASSERT_TRUE(pump_.Until([&] { return MainClosed(); }));
        EXPECT_FALSE(IsWindowVisible(main.QuestionWindow().Hwnd()));
        EXPECT_EQ(task_.starts, 0);
        EXPECT_EQ(released_, 1);
        double_client::WaitForRequests(
            [](const RecordedRequest& r) {
                return r.path == "/dot" && r.QueryValue("action") == "uninst_cancel_question";
            },
            c.cancelEvents, 5000);
        // The test waits for the expected count, then pumps 300 ms more and counts again, so a
        // late extra event would fail the check.
        pump_.For(300);
        EXPECT_EQ(CountEvents("uninst_cancel_question"), c.cancelEvents);
    }
}

// Up to the progress window, as the user gets there.
class ProgressTest : public MainFlowTest {
  protected:
    // Drives the main window and the questionnaire by clicks. Failures here are non-fatal, so
    // callers check the progress window themselves.
    CProgressWnd& OpenProgress() {
        CMainWnd& main = OpenMain();
        ClickControl(main, CMainWnd::kContinueButtonId);
        EXPECT_TRUE(pump_.Until([&] { return main.QuestionWindow().IsWindow(); }));
        ClickControl(main.QuestionWindow(), CQuestionWnd::kUninstallButtonId);
        EXPECT_TRUE(pump_.Until([&] { return task_.starts == 1; }));
        return main.ProgressWindow();
    }
};

TEST_F(ProgressTest, ClosesOnlyAfterTheEndAndShowsTheFarewell) {
    test_support::LogCapture log;
    CProgressWnd& progress = OpenProgress();
    ASSERT_TRUE(progress.IsWindow());
    ExpectPlaces(
        progress,
        {
            {CProgressWnd::kProgressBarId, 61, 227, 420, 10, L""},
            {CProgressWnd::kRunningLabelId, 0, 165, 542, 30, L"正在卸载中，请稍后..."},
            {CProgressWnd::kGoodbyeButtonId, 186, 219, 170, 44, L"再见"},
            {CProgressWnd::kFarewellLabelId, 0, 165, 542, 30, L"卸载完成，期待与您再次相见！"},
        });
    // The test calls the engine's callbacks directly, as the engine would. Progress 40 moves the
    // bar to 40 and is logged.
    progress.OnUninstallStart();
    progress.OnUninstallProgress(40);
    auto* bar = dynamic_cast<CLayerProgress*>(
        progress.GetRootView()->GetChild(CProgressWnd::kProgressBarId));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetPos(), 40u);
    EXPECT_TRUE(log.Contains(L"Progress: 40"));

    // While the uninstall runs neither window can be closed.
    SendMessageW(progress.Hwnd(), WM_CLOSE, 0, 0);
    // Neither WM_CLOSE ends anything while the uninstall runs: after 200 ms both windows are still
    // there and no quit was posted.
    SendMessageW(main_->Hwnd(), WM_CLOSE, 0, 0);
    pump_.For(200);
    EXPECT_TRUE(IsWindowVisible(progress.Hwnd()));
    EXPECT_TRUE(main_->IsWindow());
    EXPECT_EQ(pump_.quits, 0);

    // The web service named no questionnaire: the farewell.
    progress.OnUninstallEnd();
    // After the end the real-end event exists; compare the engine that dies without its end, where
    // it stays nullptr.
    EXPECT_TRUE(progress.IsFinished());
    ASSERT_NE(progress.RealEndEvent(), nullptr);
    for (int id : {CProgressWnd::kGoodbyeButtonId, CProgressWnd::kFarewellLabelId})
        EXPECT_TRUE(IsShown(progress, id)) << id;
    for (int id : {CProgressWnd::kProgressBarId, CProgressWnd::kRunningLabelId})
        EXPECT_FALSE(IsShown(progress, id)) << id;
    EXPECT_FALSE(progress.QuestionPanel()->IsVisible());
    std::wstring goodbye;
    progress.GetRootView()->GetChild(CProgressWnd::kGoodbyeButtonId)->GetText(&goodbye);
    EXPECT_EQ(goodbye, L"再见");
    EXPECT_TRUE(log.Contains(L"uninstall end callback"));
    EXPECT_TRUE(WaitForEvent("uninstall_2"));

    // After the end WM_CLOSE hides the window and ends the flow, once the engine's last report
    // is out.
    std::thread worker = RealEndLater(300);
    // The worker sleeps 300 ms before the engine's last call. The close has to wait for that call
    // before it can post the quit.
    SendMessageW(progress.Hwnd(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(pump_.Until([&] { return MainClosed(); }, 5000));
    EXPECT_TRUE(realEndCalled_);
    worker.join();
    EXPECT_FALSE(IsWindowVisible(progress.Hwnd()));
    EXPECT_EQ(task_.detaches, 1);
    EXPECT_TRUE(log.Contains(L"CInstallingModel::OnRealInstallEnd"));
    EXPECT_TRUE(log.Contains(L"CMainWnd::OnClose finish"));
    // With the default pid no questionnaire address is fetched, so no invitation is shown.
    EXPECT_EQ(CountEvents("question_show"), 0);
}

TEST_F(ProgressTest, GoodbyeEndsTheFlow) {
    CProgressWnd& progress = OpenProgress();
    progress.OnUninstallStart();
    progress.OnUninstallEnd();
    // The engine's last call has already happened before the Goodbye click, so the close does not
    // wait.
    std::thread worker = RealEndLater(0);
    worker.join();
    ClickControl(progress, CProgressWnd::kGoodbyeButtonId);
    EXPECT_TRUE(pump_.Until([&] { return MainClosed(); }));
    EXPECT_EQ(released_, 1);
}

TEST_F(ProgressTest, AnEngineThatDiesWithoutItsEndStillEndsTheFlow) {
    CProgressWnd& progress = OpenProgress();
    // OnUninstallEnd is never called here; the engine's last call alone still ends the flow.
    progress.OnUninstallStart();
    std::thread worker = RealEndLater(0);
    worker.join();
    EXPECT_TRUE(pump_.Until([&] { return MainClosed(); }));
    EXPECT_EQ(progress.RealEndEvent(), nullptr);
}

TEST_F(MainFlowTest, SecondStartBringsTheScreenInFront) {
    CMainWnd& main = OpenMain();
    ShowWindow(main.Hwnd(), SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(main.Hwnd()));
    // What a second start does (see the single-instance guard).
    PostMessageW(FindWindowW(kMainWindowClass, nullptr), WM_ACTIVATE_SCREEN, 0, 0);
    EXPECT_TRUE(pump_.Until([&] { return !IsIconic(main.Hwnd()); }));
    EXPECT_TRUE(IsWindowVisible(main.Hwnd()));

    ClickControl(main, CMainWnd::kContinueButtonId);
    CQuestionWnd& question = main.QuestionWindow();
    ASSERT_TRUE(pump_.Until([&] { return question.IsWindow(); }));
    ShowWindow(question.Hwnd(), SW_HIDE);
    PostMessageW(main.Hwnd(), WM_ACTIVATE_SCREEN, 0, 0);
    // With the questionnaire on screen, activation shows the questionnaire rather than the main
    // window, even after it was hidden.
    EXPECT_TRUE(pump_.Until([&] { return IsWindowVisible(question.Hwnd()) != FALSE; }));
    EXPECT_FALSE(IsWindowVisible(main.Hwnd()));
}

TEST_F(MainFlowTest, SilentRunGoesThroughTheHiddenScreens) {
    test_support::LogCapture log;
    SetSilentRun(true);
    CMainWnd& main = OpenMain();
    // In silent mode, opening the main window starts the uninstall with no clicks, and none of the
    // three windows is made visible or created.
    ASSERT_TRUE(pump_.Until([&] { return task_.starts == 1; }));
    CProgressWnd& progress = main.ProgressWindow();
    EXPECT_EQ(task_.callback, static_cast<IUninstallCallback*>(&progress));
    EXPECT_FALSE(IsWindowVisible(main.Hwnd()));
    EXPECT_FALSE(main.QuestionWindow().IsWindow());
    EXPECT_FALSE(progress.IsWindow());
    // A second start shows nothing either.
    PostMessageW(main.Hwnd(), WM_ACTIVATE_SCREEN, 0, 0);
    pump_.For(100);
    EXPECT_FALSE(IsWindowVisible(main.Hwnd()));

    progress.OnUninstallStart();
    progress.OnUninstallProgress(99);
    progress.OnUninstallEnd();
    // The close waits 300 ms for the engine's last call here as well, even though no window was
    // shown.
    std::thread worker = RealEndLater(300);
    EXPECT_TRUE(pump_.Until([&] { return MainClosed(); }, 5000));
    // The close waited for the engine's last call.
    EXPECT_TRUE(realEndCalled_);
    worker.join();
    EXPECT_FALSE(progress.IsWindow());
    EXPECT_EQ(task_.detaches, 1);
    EXPECT_EQ(released_, 1);
    EXPECT_TRUE(log.Contains(L"CMainWnd::OnClose finish"));
    EXPECT_TRUE(log.Contains(L"Progress: 99"));
    // The silent path does not log the end-callback line, yet it still sends uninstall_2.
    EXPECT_FALSE(log.Contains(L"uninstall end callback"));
    EXPECT_TRUE(WaitForEvent("uninstall_2"));
}

// Last: the questionnaire address, once fetched, stays for the rest of the process.
TEST_F(ProgressTest, ProductOfTheQuestionnaireChannelIsInvited) {
    // This pid makes the address get fetched. That is why this test runs last: the fetched address
    // stays for the rest of the process.
    pid_.Set(L"x-DoDiViV-1");
    CProgressWnd& progress = OpenProgress();
    // Waits up to 10 s for the configuration to hold a questionnaire address before the end is
    // reported.
    ASSERT_TRUE(pump_.Until(
        [] { return !CUninstallConfig::Instance()->GetQuestionnaireUrl().empty(); }, 10000));
    progress.OnUninstallStart();
    progress.OnUninstallEnd();
    // With an address present, the end shows the invitation panel instead of the farewell.
    EXPECT_TRUE(progress.QuestionPanel()->IsVisible());
    for (int id : {CProgressWnd::kGoodbyeButtonId, CProgressWnd::kFarewellLabelId})
        EXPECT_FALSE(IsShown(progress, id)) << id;
    EXPECT_TRUE(WaitForEvent("question_show"));

    std::thread worker = RealEndLater(0);
    worker.join();
    // "不愿意" in the invitation ends the flow.
    ILayerControl* noThanks = progress.QuestionPanel()->GetChild(CProgressWnd::kNoThanksButtonId);
    ASSERT_NE(noThanks, nullptr);
    RECT r;
    noThanks->GetWindowRect(&r);
    Click(progress.Hwnd(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    EXPECT_TRUE(pump_.Until([&] { return MainClosed(); }));
}

}  // namespace
