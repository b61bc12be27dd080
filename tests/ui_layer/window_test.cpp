// CLayerWindowBase with real windows: rendering into its DIB, clipped and resized redraws, mouse
// routing from real messages, hit testing for dragging, timers and the tooltip.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include "tests/ui_layer/layer_test_support.h"
#include "ui/layer/layer_controls.h"

using namespace layer_test;

namespace {

const COLORREF kRed = RGB(200, 0, 0), kBlue = RGB(0, 0, 200);

// Call it from `build`, when the window's HWND exists, because Create needs it.
CLayerControlGroup* AddPanel(LayeredTestWindow& window, COLORREF color, RECT rect, int id = 0) {
    auto* panel = new CLayerControlGroup;
    panel->Create(window.Hwnd(), &window, id, rect);
    panel->SetBkColor(color, 0);
    window.GetRootView()->AddChild(panel);
    return panel;
}

// The id becomes the low word of the WM_COMMAND wParam that a click produces.
template <class Control>
Control* Add(LayeredTestWindow& window, RECT rect, int id) {
    auto* control = new Control;
    control->Create(window.Hwnd(), &window, id, rect);
    window.GetRootView()->AddChild(control);
    return control;
}

// EqualRect returns a BOOL; this turns it into a bool for EXPECT_TRUE.
bool SameRect(const RECT& a, const RECT& b) {
    return EqualRect(&a, &b) != 0;
}

class LayerWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The real cursor rests inside the window, so that mouse tracking does not report a
        // leave for the messages the tests post.
        SetCursorPos(250, 200);
    }
};

// (150, 100) lies outside the panel and shows the background; (30, 30) is inside and red. The
// background is drawn exactly once for the first render.
TEST_F(LayerWindowTest, RendersBackgroundAndControlsIntoItsLayerDib) {
    LayeredTestWindow window;
    window.build = [](LayeredTestWindow& w) { AddPanel(w, kRed, {10, 10, 50, 50}); };
    ASSERT_TRUE(window.Open(200, 120));
    EXPECT_TRUE(window.IsLayered());
    HBITMAP layer = window.GetLayerBitmap();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(BitmapSize(layer).cx, 200);
    EXPECT_EQ(BitmapSize(layer).cy, 120);
    EXPECT_TRUE(Shows(DibPixel(layer, 150, 100), window.background))
        << Describe(DibPixel(layer, 150, 100));
    EXPECT_TRUE(Shows(DibPixel(layer, 30, 30), kRed)) << Describe(DibPixel(layer, 30, 30));
    EXPECT_EQ(window.backgroundDraws, 1);
}

// With placeholderBackground set, DrawBackground falls through to the base, which is expected to
// fill near-opaque green with alpha at least 254.
TEST_F(LayerWindowTest, ABackgroundLeftToTheBaseIsNearlyOpaqueGreen) {
    LayeredTestWindow window;
    window.placeholderBackground = true;
    ASSERT_TRUE(window.Open(60, 40));
    uint32_t pixel = DibPixel(window.GetLayerBitmap(), 30, 20);
    EXPECT_TRUE(Shows(pixel, RGB(0, 255, 0))) << Describe(pixel);
    EXPECT_GE(pixel >> 24, 254u) << "alpha of " << Describe(pixel);
}

// Both panels turn blue, but only a is invalidated. The single recorded request is a's rectangle,
// so b still shows red, and the cached background is not drawn again. Calling
// InvalidateLayer(nullptr, 1) afterwards repaints everything and draws the background a second
// time.
TEST_F(LayerWindowTest, AClippedInvalidationLeavesThePixelsOutsideItsRectangle) {
    LayeredTestWindow window;
    CLayerControlGroup *a = nullptr, *b = nullptr;
    window.build = [&](LayeredTestWindow& w) {
        a = AddPanel(w, kRed, {10, 10, 50, 50});
        b = AddPanel(w, kRed, {100, 10, 140, 50});
    };
    ASSERT_TRUE(window.Open(200, 120));
    a->SetBkColor(kBlue, 0);
    b->SetBkColor(kBlue, 0);
    window.redraws.clear();
    a->Invalidate(nullptr);
    Pump();
    ASSERT_EQ(window.redraws.size(), 1u);
    EXPECT_TRUE(SameRect(window.redraws[0], RECT{10, 10, 50, 50}));
    HBITMAP layer = window.GetLayerBitmap();
    EXPECT_TRUE(Shows(DibPixel(layer, 30, 30), kBlue)) << Describe(DibPixel(layer, 30, 30));
    EXPECT_TRUE(Shows(DibPixel(layer, 120, 30), kRed))
        << "outside the clip: " << Describe(DibPixel(layer, 120, 30));
    EXPECT_EQ(window.backgroundDraws, 1) << "the cached background is reused";

    window.InvalidateLayer(nullptr, 1);
    Pump();
    EXPECT_TRUE(Shows(DibPixel(layer, 120, 30), kBlue));
    EXPECT_EQ(window.backgroundDraws, 2);
}

// After resizing to 300 x 160, both the layer and the background bitmaps take the new size. The
// background is drawn a second time, now blue, even though only a 10 x 10 request was queued. No
// build was set, so the root view has no children.
TEST_F(LayerWindowTest, AResizeRecreatesBothBitmapsAndDrawsTheBackgroundAgain) {
    LayeredTestWindow window;
    ASSERT_TRUE(window.Open(200, 120));
    ASSERT_EQ(window.backgroundDraws, 1);
    SetWindowPos(window.Hwnd(), nullptr, 0, 0, 300, 160,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    window.background = kBlue;
    window.InvalidateLayer(new RECT{0, 0, 10, 10},
                           0);  // a small request: the new DIB is drawn whole
    Pump();
    for (HBITMAP bitmap : {window.GetLayerBitmap(), window.GetBackgroundBitmap()}) {
        EXPECT_EQ(BitmapSize(bitmap).cx, 300);
        EXPECT_EQ(BitmapSize(bitmap).cy, 160);
    }
    EXPECT_EQ(window.backgroundDraws, 2);
    EXPECT_TRUE(Shows(DibPixel(window.GetLayerBitmap(), 250, 140), kBlue))
        << Describe(DibPixel(window.GetLayerBitmap(), 250, 140));
    EXPECT_EQ(window.GetRootView()->ChildCount(), 0u);
    RECT root;
    window.GetRootView()->GetRect(&root);
    EXPECT_TRUE(SameRect(root, RECT{0, 0, 300, 160})) << "the root view follows the client area";
}

// The panel moves from {10, 10, 30, 30} to (50, 20), giving {50, 20, 70, 40}. The single request
// is the union {10, 10, 70, 40}; the repeated MoveTo to the same place adds none.
TEST_F(LayerWindowTest, MovingAControlRedrawsTheUnionOfItsOldAndNewPlaces) {
    LayeredTestWindow window;
    CLayerControlGroup* panel = nullptr;
    window.build = [&](LayeredTestWindow& w) { panel = AddPanel(w, kRed, {10, 10, 30, 30}); };
    ASSERT_TRUE(window.Open(200, 120));
    window.redraws.clear();
    panel->MoveTo(50, 20, 1);
    panel->MoveTo(50, 20, 1);  // no move, no redraw
    Pump();
    ASSERT_EQ(window.redraws.size(), 1u);
    EXPECT_TRUE(SameRect(window.redraws[0], RECT{10, 10, 70, 40}));
    HBITMAP layer = window.GetLayerBitmap();
    EXPECT_TRUE(Shows(DibPixel(layer, 15, 15), window.background))
        << "the old place is drawn again";
    EXPECT_TRUE(Shows(DibPixel(layer, 60, 30), kRed));
}

// Hiding and destroying before creation do nothing. The first CreateIfNeededAndShow makes a
// visible window with all of kScreenStyle's bits, and the second returns the same HWND.
TEST_F(LayerWindowTest, ShownThroughTheCommonShowPartAndHiddenAndDestroyedOnlyWhenCreated) {
    PlainTestWindow window;
    window.HideIfCreated();
    window.DestroyIfCreated();
    HWND hwnd = window.CreateIfNeededAndShow();
    ASSERT_TRUE(hwnd);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)) & ui::kScreenStyle,
              ui::kScreenStyle);
    EXPECT_EQ(window.CreateIfNeededAndShow(), hwnd) << "created once";
    window.HideIfCreated();
    EXPECT_FALSE(IsWindowVisible(hwnd));
    window.DestroyIfCreated();
    EXPECT_FALSE(IsWindow(hwnd));
}

// In plain mode the window is not layered, and WM_PRINTCLIENT into a Canvas gives the same picture
// as the layered render.
TEST_F(LayerWindowTest, PlainModePaintsTheSameRenderThroughWmPaint) {
    PlainTestWindow window;
    window.build = [](PlainTestWindow& w) {
        auto* panel = new CLayerControlGroup;
        panel->Create(w.Hwnd(), &w, 0, RECT{10, 10, 50, 50});
        panel->SetBkColor(kRed, 0);
        w.GetRootView()->AddChild(panel);
    };
    ASSERT_TRUE(window.Open(200, 120));
    EXPECT_FALSE(window.IsLayered());
    UpdateWindow(window.Hwnd());
    Pump();
    Canvas canvas(200, 120);
    SendMessageW(window.Hwnd(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
    EXPECT_TRUE(Shows(canvas.At(150, 100), window.background)) << Describe(canvas.At(150, 100));
    EXPECT_TRUE(Shows(canvas.At(30, 30), kRed)) << Describe(canvas.At(30, 30));
}

// Each case builds a fresh window, presses at (30, 30) inside the control and releases at
// c.release. A button sends its command even when released outside. A disabled button and a plain
// label send none. After the release, no control holds the capture or stays pressed, and the
// window does not keep the Win32 capture.
TEST_F(LayerWindowTest, ClicksReachTheControlThatTookThePress) {
    struct Case {
        const char* what;
        std::function<CLayerControlBase*(LayeredTestWindow&)> make;
        POINT release;
        bool command;
    } cases[] = {
        {"button released on it",
         [](LayeredTestWindow& w) {
             return Add<CLayerButtonCtrl>(w, {20, 20, 80, 50}, 42);
         },
         {30, 30},
         true},
        {"button released outside",
         [](LayeredTestWindow& w) {
             return Add<CLayerButtonCtrl>(w, {20, 20, 80, 50}, 42);
         },
         {150, 100},
         true},
        {"disabled button",
         [](LayeredTestWindow& w) {
             auto* button = Add<CLayerButtonCtrl>(w, {20, 20, 80, 50}, 42);
             button->SetEnabled(0, 0);
             return button;
         },
         {30, 30},
         false},
        {"checkbox",
         [](LayeredTestWindow& w) {
             return Add<CLayerCheckboxCtrl>(w, {20, 20, 80, 50}, 42);
         },
         {30, 30},
         true},
        {"label",
         [](LayeredTestWindow& w) {
             return Add<CLayerLabelCtrl>(w, {20, 20, 80, 50}, 42);
         },
         {30, 30},
         false},
        {"clickable label",
         [](LayeredTestWindow& w) {
             auto* label = Add<CLayerLabelCtrl>(w, {20, 20, 80, 50}, 42);
             label->SetClickable(1);
             return label;
         },
         {30, 30},
         true},
    };
    for (const Case& c : cases) {
        LayeredTestWindow window;
        CLayerControlBase* control = nullptr;
        window.build = [&](LayeredTestWindow& w) { control = c.make(w); };
        ASSERT_TRUE(window.Open(200, 120)) << c.what;
        // Hovers before pressing, as a real pointer would.
        Mouse(window.Hwnd(), WM_MOUSEMOVE, 30, 30);
        Mouse(window.Hwnd(), WM_LBUTTONDOWN, 30, 30, MK_LBUTTON);
        // The control takes the capture exactly when it is enabled.
        EXPECT_EQ(window.GetRootView()->GetCaptureControl() != nullptr, control->IsEnabled() != 0)
            << c.what;
        Mouse(window.Hwnd(), WM_MOUSEMOVE, c.release.x, c.release.y, MK_LBUTTON);
        Mouse(window.Hwnd(), WM_LBUTTONUP, c.release.x, c.release.y);
        std::vector<WPARAM> expected;
        if (c.command)
            expected.push_back(MAKEWPARAM(42, 0));
        EXPECT_EQ(window.commands, expected) << c.what;
        EXPECT_EQ(window.GetRootView()->GetCaptureControl(), nullptr) << c.what;
        EXPECT_EQ(control->IsPressed(), 0) << c.what;
        EXPECT_NE(GetCapture(), window.Hwnd()) << c.what;
    }
}

// Starting unchecked, the first click gives 1 and the second gives 0.
TEST_F(LayerWindowTest, CheckboxClickInvertsTheCheck) {
    LayeredTestWindow window;
    CLayerCheckboxCtrl* box = nullptr;
    window.build = [&](LayeredTestWindow& w) {
        box = Add<CLayerCheckboxCtrl>(w, {20, 20, 80, 50}, 7);
    };
    ASSERT_TRUE(window.Open(200, 120));
    for (int expected : {1, 0}) {
        Mouse(window.Hwnd(), WM_LBUTTONDOWN, 30, 30, MK_LBUTTON);
        Mouse(window.Hwnd(), WM_LBUTTONUP, 30, 30);
        EXPECT_EQ(box->GetCheck(), expected);
    }
}

// The background and a plain label answer HTCAPTION, so they drag the window. A button, a
// clickable label and even a disabled button answer HTCLIENT. Once SetDragByBackground(0) is
// called, the background answers HTCLIENT too.
TEST_F(LayerWindowTest, BackgroundAndPassThroughControlsDragTheWindowButtonsDoNot) {
    LayeredTestWindow window;
    window.build = [](LayeredTestWindow& w) {
        Add<CLayerButtonCtrl>(w, {10, 10, 50, 40}, 1);
        Add<CLayerLabelCtrl>(w, {60, 10, 100, 40}, 2);  // passes the mouse through
        Add<CLayerLabelCtrl>(w, {110, 10, 150, 40}, 3)->SetClickable(1);
        auto* disabled = Add<CLayerButtonCtrl>(w, {160, 10, 190, 40}, 4);
        disabled->SetEnabled(0, 0);
    };
    ASSERT_TRUE(window.Open(200, 120));
    struct Case {
        POINT client;
        LRESULT hit;
        const char* what;
    } cases[] = {
        {{100, 100}, HTCAPTION, "background"},    {{20, 20}, HTCLIENT, "button"},
        {{70, 20}, HTCAPTION, "label"},           {{120, 20}, HTCLIENT, "clickable label"},
        {{170, 20}, HTCLIENT, "disabled button"},
    };
    // WM_NCHITTEST takes screen coordinates, so each client point is converted first.
    auto hitAt = [&](POINT client) {
        ClientToScreen(window.Hwnd(), &client);
        return SendMessageW(window.Hwnd(), WM_NCHITTEST, 0, MAKELPARAM(client.x, client.y));
    };
    for (const Case& c : cases)
        EXPECT_EQ(hitAt(c.client), c.hit) << c.what;
    window.SetDragByBackground(0);
    EXPECT_EQ(hitAt(POINT{100, 100}), HTCLIENT);
}

// Outside: 0 requests. Entering the button: 1. Moving within it: still 1. Leaving: 2. Moving
// outside: still 2. Every recorded request is the button's rectangle.
TEST_F(LayerWindowTest, HoverEnterAndLeaveRedrawOnlyTheControl) {
    LayeredTestWindow window;
    window.build = [](LayeredTestWindow& w) { Add<CLayerButtonCtrl>(w, {20, 20, 80, 50}, 1); };
    ASSERT_TRUE(window.Open(200, 120));
    const RECT button = {20, 20, 80, 50};
    struct Step {
        POINT at;
        size_t redraws;  // requests so far, each of the button's rectangle
    } steps[] = {{{150, 100}, 0}, {{30, 30}, 1}, {{40, 40}, 1}, {{150, 100}, 2}, {{160, 100}, 2}};
    window.redraws.clear();
    for (const Step& step : steps) {
        Mouse(window.Hwnd(), WM_MOUSEMOVE, step.at.x, step.at.y);
        ASSERT_EQ(window.redraws.size(), step.redraws) << step.at.x << "," << step.at.y;
    }
    for (const RECT& rect : window.redraws)
        EXPECT_TRUE(SameRect(rect, button));
}

// Counts the tools the tooltip control is given.
int g_addTool = 0;
// Holds the previous procedure so calls can be forwarded and the test can restore it.
WNDPROC g_tooltipProc = nullptr;
// Counts TTM_ADDTOOLW and passes every message on unchanged.
LRESULT CALLBACK CountingTooltipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == TTM_ADDTOOLW)
        ++g_addTool;
    return CallWindowProcW(g_tooltipProc, hwnd, msg, wParam, lParam);
}

// Showing "a" adds a tool, and the same text again adds none. "b" adds one. Hiding adds none and
// clears the text, after which "b" is added again. The control still ends with one tool.
TEST_F(LayerWindowTest, TheSameTooltipTextIsRegisteredOnce) {
    LayeredTestWindow window;
    CLayerButtonCtrl* button = nullptr;
    window.build = [&](LayeredTestWindow& w) {
        button = Add<CLayerButtonCtrl>(w, {20, 20, 80, 50}, 1);
    };
    ASSERT_TRUE(window.Open(200, 120));
    // The tooltip control must exist before it can be subclassed.
    window.UpdateTooltip(0, L"");  // makes the tooltip control
    HWND tooltip = window.GetTooltipWnd();
    ASSERT_NE(tooltip, nullptr);
    g_addTool = 0;
    // SetWindowLongPtrW returns the procedure it replaces.
    g_tooltipProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(tooltip, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingTooltipProc)));

    struct Step {
        int show;
        const wchar_t* text;
        int adds;
    } steps[] = {{1, L"a", 1}, {1, L"a", 1}, {1, L"b", 2}, {0, L"", 2}, {1, L"b", 3}};
    for (const Step& step : steps) {
        window.UpdateTooltip(step.show, step.text);
        EXPECT_EQ(g_addTool, step.adds) << step.show << " " << step.text;
        EXPECT_EQ(window.GetTooltipText(), step.show ? step.text : L"");
    }
    EXPECT_EQ(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0), 1);

    // The root view shows the hovered control's tooltip and takes it away on leaving.
    button->SetHasTooltip(1);
    button->SetTooltip(L"卸载");
    Mouse(window.Hwnd(), WM_MOUSEMOVE, 30, 30);
    EXPECT_EQ(window.GetTooltipText(), L"卸载");
    Mouse(window.Hwnd(), WM_MOUSEMOVE, 150, 100);
    EXPECT_EQ(window.GetTooltipText(), L"");
    // Puts the original procedure back before the window and tooltip are destroyed.
    SetWindowLongPtrW(tooltip, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_tooltipProc));
}

// A control with a timer of its own.
class TimerControl : public CLayerControlBase {
  public:
    // Start exposes the protected StartControlTimer, which uses the control's own id as the timer
    // id.
    TimerControl() : CLayerControlBase(kLayerLabel) {}
    int Start(UINT elapse) { return StartControlTimer(elapse); }
    void OnTimer(UINT) override { ++ticks; }
    int ticks = 0;
};

// A window that was never opened refuses timers. The control starts id 7 at 30 ms, and
// SetLayerTimer(7, 100000) still returns 1 but keeps one entry and the first period. So 400 ms
// gives at least 4 ticks, all to control 7 and none to control 8. The first kill returns 1 and the
// second 0, and no tick follows.
TEST_F(LayerWindowTest, ATimerStartedTwiceRunsOnceWithItsFirstPeriod) {
    LayeredTestWindow unopened;
    EXPECT_EQ(unopened.SetLayerTimer(1, 10), 0) << "no window, no timer";

    LayeredTestWindow window;
    TimerControl *ticking = nullptr, *other = nullptr;
    window.build = [&](LayeredTestWindow& w) {
        ticking = Add<TimerControl>(w, {0, 0, 10, 10}, 7);
        other = Add<TimerControl>(w, {0, 0, 10, 10}, 8);
    };
    ASSERT_TRUE(window.Open(200, 120));
    EXPECT_EQ(ticking->Start(30), 1);
    EXPECT_EQ(window.SetLayerTimer(7, 100000), 1);
    EXPECT_EQ(window.GetTimers().size(), 1u);
    Pump(400);
    EXPECT_GE(ticking->ticks, 4) << "the 30 ms period stands";
    EXPECT_EQ(other->ticks, 0) << "only the control whose timer it is";
    EXPECT_GE(window.timerTicks.size(), 4u);
    EXPECT_EQ(window.KillLayerTimer(7), 1);
    EXPECT_EQ(window.KillLayerTimer(7), 0);
    int ticks = ticking->ticks;
    Pump(150);
    EXPECT_EQ(ticking->ticks, ticks);
}

// Destroying the window clears its HWND, its timers, its root view's children and its tooltip
// text, and destroys the tooltip window. A redraw request is still queued at that moment.
TEST_F(LayerWindowTest, DestroyingTheWindowStopsTimersTooltipAndControls) {
    LayeredTestWindow window;
    window.build = [](LayeredTestWindow& w) { Add<CLayerButtonCtrl>(w, {20, 20, 80, 50}, 1); };
    ASSERT_TRUE(window.Open(200, 120));
    window.SetLayerTimer(3, 1000);
    window.UpdateTooltip(1, L"x");
    HWND tooltip = window.GetTooltipWnd();
    window.InvalidateLayer(new RECT{0, 0, 5, 5}, 0);  // still queued when the window goes
    DestroyWindow(window.Hwnd());
    EXPECT_EQ(window.Hwnd(), nullptr);
    EXPECT_TRUE(window.GetTimers().empty());
    EXPECT_FALSE(IsWindow(tooltip));
    EXPECT_EQ(window.GetRootView()->ChildCount(), 0u);
    EXPECT_EQ(window.GetTooltipText(), L"");
}

TEST_F(LayerWindowTest, AnObjectGoingBeforeItsWindowTakesTheWindowAlong) {
    // Destroying the object first must destroy the window and stop its 10 ms timer.
    auto window = std::make_unique<LayeredTestWindow>();
    HWND hwnd = window->Open(100, 80);
    ASSERT_TRUE(hwnd);
    window->SetLayerTimer(2, 10);
    window.reset();
    EXPECT_FALSE(IsWindow(hwnd));
    Pump(50);  // no timer or redraw reaches a deleted object
}

// The window is centred on the work area. For example, a 1920 x 1040 work area at (0, 0) with a
// 200 x 120 window gives (860, 460). A window larger than the work area is placed at its top-left.
TEST_F(LayerWindowTest, CentresOnTheWorkAreaAndStaysInsideIt) {
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int workWidth = work.right - work.left, workHeight = work.bottom - work.top;
    struct Case {
        int width, height;
        POINT expected;
    } cases[] = {
        {200, 120, {work.left + workWidth / 2 - 100, work.top + workHeight / 2 - 60}},
        {workWidth + 200, workHeight + 100, {work.left, work.top}},  // too big: its top-left shows
    };
    for (const Case& c : cases) {
        LayeredTestWindow window;
        ASSERT_TRUE(window.Open(c.width, c.height));
        window.CenterWindow();
        RECT rect;
        GetWindowRect(window.Hwnd(), &rect);
        EXPECT_EQ(rect.left, c.expected.x) << c.width << "x" << c.height;
        EXPECT_EQ(rect.top, c.expected.y) << c.width << "x" << c.height;
        EXPECT_EQ(rect.right - rect.left, c.width) << "the size stays";
    }
}

// ATL class names begin with "ATL:", and the layered and plain classes differ. The last check
// compares two const wchar_t* values, so it requires the same pointer on every call, not just
// equal text.
TEST_F(LayerWindowTest, ScreenWindowClassesHaveTheirOwnNames) {
    const wchar_t* layered = LayeredTestWindow::GetWndClassName();
    const wchar_t* plain = PlainTestWindow::GetWndClassName();
    EXPECT_EQ(std::wstring(layered).rfind(L"ATL:", 0), 0u);
    EXPECT_NE(std::wstring(layered), std::wstring(plain));
    EXPECT_EQ(layered, LayeredTestWindow::GetWndClassName());
}

}  // namespace
