// CEditEx as a child of a real plain-mode window.
#include <gtest/gtest.h>

#include "tests/ui_layer/layer_test_support.h"
#include "ui/layer/edit_ex.h"

using namespace layer_test;

namespace {

// Records every edit whose Enter reached the listener, in order, so a test can check both which
// edit was reported and how often.
class EnterCounter : public IEditKeyListener {
  public:
    void OnEditEnter(CEditEx* edit) override { told.push_back(edit); }
    std::vector<CEditEx*> told;
};

// A plain-mode parent with two edits; the second edit exists only to take the focus away from the
// first.
class EditExTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // With recordOther set to WM_EDIT_CHAR, the parent stores the wParam and lParam of each
        // such message in parent.other and answers it with 0.
        parent.recordOther = WM_EDIT_CHAR;
        ASSERT_TRUE(parent.Open(300, 120));
        ASSERT_TRUE(edit.Create(parent.Hwnd(), RECT{10, 10, 200, 34}, 1001));
        ASSERT_TRUE(other.Create(parent.Hwnd(), RECT{10, 50, 200, 74}, 1002));
        edit.SetHint(L"请输入手机号", 0);
        edit.SetKeyListener(&listener);
    }
    // SendMessageW delivers WM_CHAR at once, with lParam 1 as the repeat count; Pump then
    // dispatches whatever the edit queued in response.
    void Type(wchar_t character) {
        SendMessageW(edit.Hwnd(), WM_CHAR, character, 1);
        Pump();
    }

    PlainTestWindow parent;
    CEditEx edit, other;
    EnterCounter listener;
};

// Typing '1', '3' and '\r' leaves the text "13", so the carriage return is consumed before the
// edit. Still, all three characters reach the parent, each with the edit's HWND as wParam and 0 as
// lParam, and the listener hears Enter exactly once.
TEST_F(EditExTest, EveryCharacterIsReportedAndEnterNeverReachesTheEdit) {
    SetFocus(edit.Hwnd());
    Type(L'1');
    Type(L'3');
    Type(L'\r');
    EXPECT_EQ(edit.GetText(), L"13");
    ASSERT_EQ(parent.other.size(), 3u);
    for (const auto& [wParam, lParam] : parent.other) {
        EXPECT_EQ(reinterpret_cast<HWND>(wParam), edit.Hwnd());
        EXPECT_EQ(lParam, 0);
    }
    EXPECT_EQ(listener.told, std::vector<CEditEx*>{&edit});
}

// Each case shows the edit again first, because the previous case may have hidden it. The focus
// then moves to the edit and on to `other`. Text "" ends hidden and "abc" stays visible.
TEST_F(EditExTest, LosingTheFocusHidesAnEmptyEditOnly) {
    struct Case {
        const wchar_t* text;
        bool visible;
    } cases[] = {{L"", false}, {L"abc", true}};
    for (const Case& c : cases) {
        ShowWindow(edit.Hwnd(), SW_SHOW);
        SetWindowTextW(edit.Hwnd(), c.text);
        SetFocus(edit.Hwnd());
        // Without this check, a window that never took the focus would make the loss of focus test
        // nothing.
        ASSERT_EQ(GetFocus(), edit.Hwnd());
        SetFocus(other.Hwnd());
        Pump();
        EXPECT_EQ(IsWindowVisible(edit.Hwnd()) != 0, c.visible) << "text \"" << c.text << "\"";
    }
}

// The hint shows only while the text is empty, and then only when the edit is unfocused or
// whileFocused is 1. An empty hint never shows, even where the other conditions allow it (last
// row).
TEST_F(EditExTest, TheHintShowsWhileEmptyAndUnfocusedOrWhenAskedWhileFocused) {
    struct Case {
        const wchar_t* hint;
        int whileFocused;
        const wchar_t* text;
        bool focused;
        bool hint_shown;
    } cases[] = {
        {L"提示", 0, L"", false, true}, {L"提示", 0, L"x", false, false},
        {L"提示", 0, L"", true, false}, {L"提示", 1, L"", true, true},
        {L"", 1, L"", false, false},
    };
    for (const Case& c : cases) {
        edit.SetHint(c.hint, c.whileFocused);
        SetWindowTextW(edit.Hwnd(), c.text);
        SetFocus(c.focused ? edit.Hwnd() : other.Hwnd());
        EXPECT_EQ(edit.ShowsHint(), c.hint_shown)
            << "hint \"" << c.hint << "\" text \"" << c.text << "\" focused " << c.focused;
    }
}

// Pixels of the hint's colour in the edit as it shows now.
int HintPixels(HWND edit) {
    // GetDC on the edit reads what is on screen now. The colour must equal CEditEx::kHintColor
    // exactly, so anti-aliased edge pixels do not count.
    HDC dc = GetDC(edit);
    int grey = 0;
    // Only the top-left 60 x 24 area is scanned; the edit made in SetUp is 190 x 24.
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 60; ++x)
            grey += GetPixel(dc, x, y) == CEditEx::kHintColor;
    }
    ReleaseDC(edit, dc);
    return grey;
}

// Unfocused with whileFocused 0 paints the hint, focused with 0 does not, and focused with 1 does.
// More than 10 matching pixels counts as painted.
TEST_F(EditExTest, TheHintIsPaintedInLightGreyAndSurvivesTheFocus) {
    struct Case {
        int whileFocused;
        bool focused;
        bool painted;
    } cases[] = {{0, false, true}, {0, true, false}, {1, true, true}};
    for (const Case& c : cases) {
        // Moving the focus to `other` first makes every case begin unfocused, whatever the
        // previous case left.
        SetFocus(other.Hwnd());
        ShowWindow(edit.Hwnd(), SW_SHOW);  // an empty edit hides when it loses the focus
        edit.SetHint(L"■■■■", c.whileFocused);
        // Forces the pending paint now, so the unfocused picture is drawn before any focus change
        // repaints the edit.
        UpdateWindow(edit.Hwnd());
        // Taking the focus repaints the edit; what it shows afterwards counts.
        if (c.focused)
            SetFocus(edit.Hwnd());
        Pump();
        EXPECT_EQ(HintPixels(edit.Hwnd()) > 10, c.painted)
            << "while focused " << c.whileFocused << ", focused " << c.focused;
    }
}

}  // namespace
