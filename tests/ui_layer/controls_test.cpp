// The control tree and the five controls, painted into a DIB of the test's own.
#include <gtest/gtest.h>

#include "tests/ui_layer/layer_test_support.h"
#include "ui/layer/layer_controls.h"
#include "ui/layer/skin.h"

using namespace layer_test;

namespace {

// Eight distinct colours, one per frame. Index i is the colour of frame i, which the state table
// below refers to by number.
const std::vector<COLORREF> kEightColors = {RGB(200, 0, 0),   RGB(0, 200, 0),    RGB(0, 0, 200),
                                            RGB(200, 200, 0), RGB(0, 200, 200),  RGB(200, 0, 200),
                                            RGB(90, 90, 90),  RGB(250, 250, 250)};

// A group used as a flat coloured panel.
CLayerControlGroup* Panel(COLORREF color, RECT rect, int id = 0, int page = -1) {
    // Allocated with new and never deleted by the tests, which add it to a control tree.
    auto* panel = new CLayerControlGroup;
    panel->Create(nullptr, nullptr, id, rect);
    panel->SetBkColor(color, 0);
    panel->SetPage(page, 0);
    return panel;
}

// One visual state and the frame expected for it. Frames 0 to 3 are normal, hover, pressed and
// disabled while unchecked, and frames 4 to 7 are the same four while checked. A disabled control
// shows frame 3 even when hovered and pressed.
struct StateCase {
    int enabled;
    int hover;
    int pressed;
    int checked;
    int frame;
};
const StateCase kStates[] = {
    {1, 0, 0, 0, 0}, {1, 1, 0, 0, 1}, {1, 1, 1, 0, 2}, {0, 1, 1, 0, 3},
    {1, 0, 0, 1, 4}, {1, 1, 0, 1, 5}, {1, 0, 1, 1, 6}, {0, 0, 0, 1, 7},
};

// Drives a control into a state through its own input handlers: enter, then press, then the
// enabled flag last. Setting the flag last lets a disabled state be reached after hover and press.
template <class Control>
void Apply(Control& control, const StateCase& c) {
    int handled = 1;
    if (c.hover)
        control.OnMouseEnter(0, 1, 1);
    if (c.pressed)
        control.OnLButtonDown(0, 1, 1, &handled);
    control.SetEnabled(c.enabled, 0);
}

// The checkbox draws its 10 x 10 frame at natural size at the left. The frame colour must show at
// (5, 10), while (5, 2) and (50, 10) stay unpainted (0), so the frame is stretched in neither
// direction.
TEST(CheckboxCtrl, DrawsTheFrameOfItsStateAndCheckUnscaledAtTheLeft) {
    auto strip = MakeStrip(kEightColors, 10, 10);
    for (const StateCase& c : kStates) {
        CLayerCheckboxCtrl box;
        box.Create(nullptr, nullptr, 5, 0, 0, 100, 20);
        box.SetImage(strip.get());
        box.SetCheck(c.checked, 0);
        Apply(box, c);
        Canvas canvas(100, 20);
        box.Paint(canvas.dc());
        EXPECT_TRUE(Shows(canvas.At(5, 10), kEightColors[c.frame]))
            << "frame " << c.frame << " expected, got " << Describe(canvas.At(5, 10));
        EXPECT_EQ(canvas.At(5, 2), 0u) << "the frame is not stretched to the control's height";
        EXPECT_EQ(canvas.At(50, 10), 0u) << "nor to its width";
    }
}

TEST(ButtonCtrl, DrawsTheFrameOfItsStateOverTheWholeControl) {
    // Only the first four frames are used. A button has no checked states, so the checked rows are
    // skipped.
    std::vector<COLORREF> four(kEightColors.begin(), kEightColors.begin() + 4);
    auto strip = MakeStrip(four, 10, 10);
    for (const StateCase& c : kStates) {
        if (c.checked)
            continue;
        CLayerButtonCtrl button;
        // The button is 60 x 30 at (10, 10), so it covers (10, 10) to (70, 40) of the 80 x 50
        // canvas. The point (5, 5) lies outside it and must stay black.
        button.Create(nullptr, nullptr, 5, 10, 10, 60, 30);
        button.SetImage(strip.get());
        Apply(button, c);
        // GetStateIndex is compared as well, so a wrong choice of frame can be told apart from a
        // drawing fault.
        EXPECT_EQ(button.GetStateIndex(), c.frame);
        Canvas canvas(80, 50);
        button.Paint(canvas.dc());
        // Away from the frame's right edge, where stretching blends in the next frame's first
        // column.
        for (POINT p : {POINT{12, 12}, POINT{40, 25}, POINT{62, 37}})
            EXPECT_TRUE(Shows(canvas.At(p.x, p.y), four[c.frame]))
                << "frame " << c.frame << " at " << p.x << "," << p.y << ": "
                << Describe(canvas.At(p.x, p.y));
        EXPECT_EQ(canvas.At(5, 5), 0u);
    }
}

// The bar width is pos over range scaled to 1000 pixels, limited to the full width, at least 1 %
// for a small nonzero pos, and 0 for a zero pos or zero range. For example, 3 of 1000 is 0.3 %,
// which is raised to 10 pixels. 2^39 of 2^40 is exactly half, giving 500 pixels even with 64-bit
// values.
TEST(ProgressCtrl, BarIsAtLeastOnePercentAndNeverBeyondTheRange) {
    const COLORREF back = RGB(0, 0, 200), bar = RGB(200, 0, 0);
    auto backImage = MakeStrip({back}, 4, 10);
    auto barImage = MakeStrip({bar}, 4, 10);
    struct Case {
        uint64_t range;
        uint64_t pos;
        int width;
    } cases[] = {
        {1000, 3, 10},       // 0.3 %: drawn as 1 % of 1000 pixels
        {1000, 0, 0},        // only the background
        {1000, 500, 500},    //
        {1000, 5000, 1000},  // beyond the range: full
        {0, 5, 0},           // no range: no bar
        {1ull << 40, 1ull << 39, 500},
    };
    for (const Case& c : cases) {
        CLayerProgress progress;
        progress.Create(nullptr, nullptr, 1, 0, 0, 1000, 10);
        progress.SetBkImage(backImage.get());
        progress.SetBarImage(barImage.get());
        progress.SetRange(c.range, 0);
        progress.SetPos(c.pos, 0);
        EXPECT_EQ(progress.BarWidth(), c.width) << c.pos << " of " << c.range;
        Canvas canvas(1000, 10);
        progress.Paint(canvas.dc());
        // The bar colour is sampled in the middle of the bar, and the background in the middle of
        // what is left. For width 10, the bar is sampled at x = 5 and the background at x = 505.
        if (c.width > 0) {
            EXPECT_TRUE(Shows(canvas.At(c.width / 2, 5), bar)) << c.pos << " of " << c.range;
        }
        if (c.width < 1000) {
            EXPECT_TRUE(Shows(canvas.At(c.width + (1000 - c.width) / 2, 5), back))
                << c.pos << " of " << c.range;
        }
    }
}

TEST(ImageCtrl, DrawsUnscaledAndCentredOrAsANineGridWithUnscaledCorners) {
    // 12 x 12: 4-pixel corners red, blue, yellow, magenta; grey edges; cyan centre.
    const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255), yellow = RGB(255, 255, 0),
                   magenta = RGB(255, 0, 255), grey = RGB(128, 128, 128), cyan = RGB(0, 255, 255);
    // The 12 x 12 image is a three-by-three grid of 4-pixel cells: coloured corners, grey edge
    // cells and a cyan centre, all fully opaque.
    std::vector<uint32_t> pixels(144);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            int column = x < 4 ? 0 : x < 8 ? 1 : 2, row = y < 4 ? 0 : y < 8 ? 1 : 2;
            COLORREF color = column == 1 && row == 1   ? cyan
                             : column == 1 || row == 1 ? grey
                             : row == 0                ? (column == 0 ? red : blue)
                                                       : (column == 0 ? yellow : magenta);
            pixels[y * 12 + x] = ui::ToArgb(color, 255);
        }
    }
    auto image = MakeImage(12, 12, pixels);
    ASSERT_TRUE(image->IsValid());

    // Without a nine-grid, the image is drawn at its own size, centred in 40 x 30: (40 - 12) / 2 =
    // 14 and (30 - 12) / 2 = 9. So red covers x 14 to 17 and y 9 to 12, cyan covers x 18 to 21 and
    // y 13 to 16, and the right-hand grey edge covers x 22 to 25. The point (12, 15) lies left of
    // the image.
    CLayerImageCtrl centred;
    centred.Create(nullptr, nullptr, 1, 0, 0, 40, 30);
    centred.SetImage(image.get(), 0);
    Canvas plain(40, 30);
    centred.Paint(plain.dc());
    EXPECT_TRUE(Shows(plain.At(15, 10), red)) << Describe(plain.At(15, 10));  // image at (14, 9)
    EXPECT_TRUE(Shows(plain.At(19, 14), cyan)) << Describe(plain.At(19, 14));
    EXPECT_TRUE(Shows(plain.At(24, 14), grey)) << Describe(plain.At(24, 14));
    EXPECT_EQ(plain.At(12, 15), 0u);

    CLayerImageCtrl grid;
    grid.Create(nullptr, nullptr, 1, 0, 0, 40, 30);
    grid.SetImage(image.get(), 0);
    // {4, 4, 8, 8} marks the stretchable middle. The 4-pixel corners keep their size, the edges
    // stretch along one axis, and the centre stretches along both to fill 40 x 30.
    RECT center = {4, 4, 8, 8};
    grid.SetDrawNineGrid(&center);
    Canvas nine(40, 30);
    grid.Paint(nine.dc());
    // The corner probes lie within the first or last 4 pixels of each axis, where the unscaled
    // corners must appear. The rest sample the stretched edges and centre away from their
    // boundaries.
    struct Probe {
        int x, y;
        COLORREF color;
    } probes[] = {
        {1, 1, red},
        {2, 2, red},
        {37, 1, blue},
        {38, 2, blue},
        {1, 28, yellow},
        {2, 27, yellow},
        {38, 28, magenta},
        {37, 27, magenta},
        // The stretched parts, away from where they meet (stretching blends neighbours there).
        {7, 2, grey},
        {20, 1, grey},
        {28, 2, grey},
        {2, 15, grey},
        {38, 15, grey},
        {20, 28, grey},
        {20, 15, cyan},
        {7, 7, cyan},
        {28, 20, cyan},
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(Shows(nine.At(p.x, p.y), p.color, 8))
            << p.x << "," << p.y << ": " << Describe(nine.At(p.x, p.y));
}

// With the last Create argument set to 1, SetImage sizes the control to the image. A 24 x 16 image
// at (5, 6) gives right 29 and bottom 22, replacing the 100 x 100 passed to Create.
TEST(ImageCtrl, TakesTheImageSizeWhenCreatedSo) {
    auto image = MakeStrip({RGB(1, 2, 3)}, 24, 16);
    CLayerImageCtrl control;
    control.Create(nullptr, nullptr, 1, 5, 6, 100, 100, 1);
    control.SetImage(image.get(), 0);
    RECT rect;
    control.GetRect(&rect);
    EXPECT_EQ(rect.left, 5);
    EXPECT_EQ(rect.top, 6);
    EXPECT_EQ(rect.right, 29);
    EXPECT_EQ(rect.bottom, 22);
}

// Two children share id 9. Both paint, GetChild returns the one added first, and once that one is
// removed, the other is returned.
TEST(ControlGroup, ChildrenWithOneIdAreAllDrawnAndTheFirstIsFound) {
    CLayerControlRootView root;
    root.Create(nullptr, nullptr, -1, 0, 0, 100, 40);
    CLayerControlGroup* first = Panel(RGB(200, 0, 0), {0, 0, 40, 40}, 9);
    CLayerControlGroup* second = Panel(RGB(0, 0, 200), {50, 0, 90, 40}, 9);
    root.AddChild(first);
    root.AddChild(second);
    EXPECT_EQ(root.GetChild(9), first);
    Canvas canvas(100, 40);
    root.Paint(canvas.dc());
    EXPECT_TRUE(Shows(canvas.At(20, 20), RGB(200, 0, 0)));
    EXPECT_TRUE(Shows(canvas.At(70, 20), RGB(0, 0, 200)));
    root.RemoveChild(first, 1, 0);
    EXPECT_EQ(root.GetChild(9), second) << "the other child with the id takes its place";
}

TEST(ControlGroup, AGroupOnPageTwoShowsAndHitsOnlyPagesTwoAndAll) {
    CLayerControlRootView root;
    root.Create(nullptr, nullptr, -1, 0, 0, 120, 40);
    // The group starts with no background colour on page -1 and is then put on page 2. Children on
    // page 2 and on -1 show, while the page 3 child does not.
    CLayerControlGroup* group = Panel(ui::kNoColor, {10, 0, 120, 40}, 1, -1);
    group->SetPage(2, 0);
    // Child rectangles are relative to the group, which starts at x = 10. So onTwo covers window x
    // 10 to 40, onAll 45 to 75 and onThree 80 to 110. The buttons sit at y 30 to 40 under onTwo
    // and onThree.
    CLayerControlGroup* onTwo = Panel(RGB(200, 0, 0), {0, 0, 30, 40}, 2, 2);
    CLayerControlGroup* onAll = Panel(RGB(0, 200, 0), {35, 0, 65, 40}, 3, -1);
    CLayerControlGroup* onThree = Panel(RGB(0, 0, 200), {70, 0, 100, 40}, 4, 3);
    group->AddChild(onTwo);
    group->AddChild(onAll);
    group->AddChild(onThree);
    // Buttons to hit, over the bottom of the panels.
    auto* buttonOnTwo = new CLayerButtonCtrl;
    buttonOnTwo->Create(nullptr, nullptr, 5, 0, 30, 30, 10);
    buttonOnTwo->SetPage(2, 0);
    auto* buttonOnThree = new CLayerButtonCtrl;
    buttonOnThree->Create(nullptr, nullptr, 6, 70, 30, 30, 10);
    buttonOnThree->SetPage(3, 0);
    group->AddChild(buttonOnTwo);
    group->AddChild(buttonOnThree);
    root.AddChild(group);

    Canvas canvas(120, 40);
    root.Paint(canvas.dc());
    // Children draw in the group's coordinates: 10 pixels to the right.
    EXPECT_TRUE(Shows(canvas.At(25, 20), RGB(200, 0, 0))) << Describe(canvas.At(25, 20));
    EXPECT_TRUE(Shows(canvas.At(60, 20), RGB(0, 200, 0))) << Describe(canvas.At(60, 20));
    EXPECT_EQ(canvas.At(95, 20), 0u) << "page 3 is hidden";
    EXPECT_EQ(root.ChildFromPoint(25, 35), buttonOnTwo);
    EXPECT_EQ(root.ChildFromPoint(95, 35), nullptr) << "page 3 is not hit either";

    // Switching the group to page 3 changes which children paint and which button is hit, without
    // touching the children themselves.
    group->SetPage(3, 0);
    Canvas again(120, 40);
    root.Paint(again.dc());
    EXPECT_EQ(again.At(25, 20), 0u);
    EXPECT_TRUE(Shows(again.At(95, 20), RGB(0, 0, 200)));
    EXPECT_EQ(root.ChildFromPoint(95, 35), buttonOnThree);
    EXPECT_EQ(root.ChildFromPoint(25, 35), nullptr);
}

// ChildFromPoint returns the deepest visible control under the point, trying later-added children
// first. The group, added after below, wins inside its area, and the hidden full-size button added
// last is skipped. A point inside the group but on none of its children gives null, not below.
TEST(ControlTree, HitTestingFindsTheTopmostVisibleControlInsideGroups) {
    CLayerControlRootView root;
    root.Create(nullptr, nullptr, -1, 0, 0, 200, 100);
    auto* group = new CLayerControlGroup;
    group->Create(nullptr, nullptr, 1, 50, 20, 100, 60);
    auto* inner = new CLayerButtonCtrl;
    inner->Create(nullptr, nullptr, 2, 10, 10, 20, 20);  // window (60, 30)-(80, 50)
    group->AddChild(inner);
    auto* below = new CLayerButtonCtrl;
    below->Create(nullptr, nullptr, 3, 0, 0, 200, 100);
    root.AddChild(below);
    root.AddChild(group);
    auto* hidden = new CLayerButtonCtrl;
    hidden->Create(nullptr, nullptr, 4, 0, 0, 200, 100);
    hidden->SetVisible(0, 0);
    root.AddChild(hidden);

    EXPECT_EQ(root.ChildFromPoint(65, 35), inner);
    EXPECT_EQ(root.ChildFromPoint(55, 25), nullptr)
        << "inside the group but on none of its children";
    EXPECT_EQ(root.ChildFromPoint(10, 10), below);
    EXPECT_EQ(root.ChildFromPoint(300, 10), nullptr);
    // The window rectangle adds the group's offset (50, 20) to the child's own (10, 10).
    RECT windowRect;
    inner->GetWindowRect(&windowRect);
    EXPECT_EQ(windowRect.left, 60);
    EXPECT_EQ(windowRect.top, 30);
}

// Counts every non-black pixel after painting. Red text must paint some pixels and kNoColor must
// paint none. The text mixes Latin and CJK characters.
TEST(Caption, TextInColourNoneDrawsNothing) {
    ui::RegisterSkin(GetModuleHandleW(nullptr));
    if (ui::GetFaceName().empty())
        GTEST_SKIP() << "no user-interface font installed: text cannot be drawn";
    struct Case {
        COLORREF color;
        bool drawn;
    } cases[] = {{RGB(255, 0, 0), true}, {ui::kNoColor, false}};
    for (const Case& c : cases) {
        CLayerLabelCtrl label;
        label.Create(nullptr, nullptr, 1, 0, 0, 120, 30);
        label.SetFont(ui::GetFont(1013));
        label.SetText(L"WWW 卸载", 0);
        label.SetTextColor(c.color, 0);
        Canvas canvas(120, 30);
        label.Paint(canvas.dc());
        int painted = 0;
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 120; ++x)
                painted += canvas.At(x, y) != 0;
        }
        EXPECT_EQ(painted > 0, c.drawn) << painted << " pixels painted";
    }
}

}  // namespace
