// The skin registry, the font choice and CImage.
#include <gtest/gtest.h>

#include "tests/ui_layer/layer_test_support.h"
#include "ui/layer/skin.h"

using namespace layer_test;

namespace {

constexpr UINT kStripResource = 7001;  // ui_layer_tests.rc: red, green, blue frames of 4 x 2

// The cases rank the faces pairwise: MingLiU and SimSun each beat Tahoma, YaHei UI beats SimSun,
// YaHei beats YaHei UI, and the Chinese-named YaHei beats YaHei and also wins with every face
// present. An empty mask, or a bit outside the faces, gives "".
TEST(FontChoice, TakesTheFirstPresentFaceOfThePreferenceOrder) {
    struct Case {
        unsigned found;
        const wchar_t* face;
    } cases[] = {
        {0, L""},
        {ui::kFaceTahoma, L"Tahoma"},
        {ui::kFaceTahoma | ui::kFaceMingLiU, L"新細明體"},
        {ui::kFaceTahoma | ui::kFaceSimSun, L"宋体"},
        {ui::kFaceSimSun | ui::kFaceYaHeiUi, L"Microsoft YaHei UI"},
        {ui::kFaceYaHeiUi | ui::kFaceYaHei, L"Microsoft YaHei"},
        {ui::kFaceYaHei | ui::kFaceYaHeiChinese, L"微软雅黑"},
        {ui::kAllFaces, L"微软雅黑"},
        {0x40, L""},  // not one of the faces
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::ChooseFace(c.found), c.face) << "found faces 0x" << std::hex << c.found;
}

// The second call must not change the choice: the face name still equals the choice recomputed
// from the installed faces.
TEST(FontChoice, ChosenFaceIsAnInstalledOneAndTheUiFontExists) {
    ui::ChooseUiFont();
    ui::ChooseUiFont();  // once only
    EXPECT_EQ(ui::GetFaceName(), ui::ChooseFace(ui::FindInstalledFaces()));
    EXPECT_NE(ui::GetUiFont(), nullptr);
}

// The first registration of an id returns 1. A second one returns 0, even with different arguments
// and a missing resource such as 9999. Ids -1 and unregistered ids answer null, and id 5 has no
// cursor.
TEST(SkinRegistry, RegistersOncePerIdAndAnswersNullForUnknownIds) {
    ui::SkinRegistry skin;
    skin.SetModule(GetModuleHandleW(nullptr));
    EXPECT_EQ(skin.AddFont(1, L"Tahoma", 12, ui::kFontBold), 1);
    EXPECT_EQ(skin.AddFont(1, L"Arial", 14, 0), 0);
    EXPECT_EQ(skin.AddImage(7, kStripResource, 3), 1);
    EXPECT_EQ(skin.AddImage(7, 9999, 8), 0);
    EXPECT_EQ(skin.GetFont(-1), nullptr);
    EXPECT_EQ(skin.GetFont(2), nullptr);
    EXPECT_EQ(skin.GetImage(-1), nullptr);
    EXPECT_EQ(skin.GetImage(8), nullptr);
    EXPECT_EQ(skin.GetSkinCursor(5), nullptr);

    // The first registration stands: the strip with its 3 frames.
    CImage* image = skin.GetImage(7);
    // The resource strip is 12 pixels wide with 3 frames registered, so each frame is 4 pixels
    // wide.
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->IsValid());
    EXPECT_EQ(image->GetSize().cx, 12);
    EXPECT_EQ(image->GetSize().cy, 2);
    EXPECT_EQ(image->GetFrameCount(), 3);
    EXPECT_EQ(image->GetFrameWidth(), 4);
    // A repeated lookup gives the same object, not a fresh load.
    EXPECT_EQ(skin.GetImage(7), image);
}

// Registration succeeds even though resource 300 is missing. The lookup gives a non-null, invalid
// image, the same pointer every time, and drawing it leaves the canvas at 0.
TEST(SkinRegistry, AMissingResourceGivesOneEmptyImageForGood) {
    ui::SkinRegistry skin;
    skin.SetModule(GetModuleHandleW(nullptr));
    skin.AddImage(300, 300, 1);  // no such resource in the test program
    CImage* image = skin.GetImage(300);
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->IsValid());
    EXPECT_EQ(skin.GetImage(300), image);
    Canvas canvas(4, 4);
    image->DrawFrame(canvas.dc(), 0, 0, 4, 4, 0);  // draws nothing, does not fail
    EXPECT_EQ(canvas.At(1, 1), 0u);
}

// RegisterSkin is called twice, and the table checks image ids with their frame counts.
// AddFont(1001) returns 0 because the start-up registration already took that id. Fonts 1001 to
// 1013 can only be checked when a user-interface face was found.
TEST(SkinRegistry, StartUpRegistrationsHaveTheirFrameCountsFontsAndHandCursor) {
    ui::RegisterSkin(GetModuleHandleW(nullptr));
    ui::RegisterSkin(GetModuleHandleW(nullptr));  // once only
    struct Case {
        int id;
        int frames;
    } cases[] = {{237, 3}, {239, 8}, {240, 8}, {244, 1}, {302, 3},
                 {308, 8}, {311, 8}, {322, 1}, {323, 3}};
    for (const Case& c : cases) {
        CImage* image = ui::GetImage(c.id);
        ASSERT_NE(image, nullptr) << c.id;
        EXPECT_EQ(image->GetFrameCount(), c.frames) << c.id;
    }
    EXPECT_EQ(ui::GetImage(243), nullptr);  // not a skin image
    EXPECT_EQ(ui::AddFont(1001, L"Tahoma", 30, 0), 0);
    EXPECT_EQ(ui::GetSkinCursor(ui::kHandCursorId), LoadCursorW(nullptr, IDC_HAND));
    if (ui::GetFaceName().empty())
        GTEST_SKIP() << "no user-interface font installed: the skin fonts cannot be created";
    for (int id = 1001; id <= 1013; ++id)
        EXPECT_NE(ui::GetFont(id), nullptr) << id;
}

// Frame width is width / frames; for example, 1728 / 8 = 216. A frame count of 0 or below leaves
// the whole width as a single frame.
TEST(CImage, FrameWidthIsTheStripWidthOverTheFrameCount) {
    struct Case {
        int width;
        int frames;
        int frameWidth;
    } cases[] = {{1728, 8, 216}, {54, 3, 18}, {542, 1, 542}, {10, 0, 10}, {10, -2, 10}};
    for (const Case& c : cases) {
        auto image = MakeImage(c.width, 1, std::vector<uint32_t>(c.width, 0xFF000000));
        image->SetFrameCount(c.frames);
        EXPECT_EQ(image->GetFrameWidth(), c.frameWidth) << c.width << " / " << c.frames;
    }
}

// A failed load discards the picture that was there before. A missing resource returns false,
// while the strip loads as resource type "PNG".
TEST(CImage, BadDataLeavesAnEmptyImage) {
    auto image = MakeStrip({RGB(255, 0, 0)}, 2, 2);
    ASSERT_TRUE(image->IsValid());
    const char junk[] = "not a picture";
    EXPECT_FALSE(image->LoadFromMemory(junk, sizeof(junk)));
    EXPECT_FALSE(image->IsValid());
    EXPECT_FALSE(image->LoadFromResource(4242, L"PNG", GetModuleHandleW(nullptr)));
    EXPECT_TRUE(image->LoadFromResource(kStripResource, L"PNG", GetModuleHandleW(nullptr)));
}

// Frames of 4 x 4 are stretched to 16 x 16 at (2, 2), so the centre (10, 10) shows the frame's
// colour. Indices 3 and 17 are past the 3 frames and fall back to red frame 0. (0, 0) lies outside
// the destination and stays 0.
TEST(CImage, DrawFrameStretchesTheChosenFrameAndFallsBackToFrameZero) {
    auto strip = MakeStrip({RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)}, 4, 4);
    struct Case {
        int index;
        COLORREF shown;
    } cases[] = {{0, RGB(255, 0, 0)},
                 {1, RGB(0, 255, 0)},
                 {2, RGB(0, 0, 255)},
                 {3, RGB(255, 0, 0)},
                 {17, RGB(255, 0, 0)}};
    for (const Case& c : cases) {
        Canvas canvas(20, 20);
        strip->DrawFrame(canvas.dc(), 2, 2, 16, 16, c.index);
        EXPECT_TRUE(Shows(canvas.At(10, 10), c.shown))
            << "frame " << c.index << ": " << Describe(canvas.At(10, 10));
        EXPECT_EQ(canvas.At(0, 0), 0u) << "outside the destination";
    }
}

}  // namespace
