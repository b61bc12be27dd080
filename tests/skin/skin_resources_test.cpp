// The skin as it ships: the PNG resources inside the built Uninstall.exe (copied beside this test)
// decode to the sizes the screens are laid out for, every strip splits into its frames, and the
// skinned message box finds its dialog template. Also a check of the machine itself: the user-
// interface font choice compares full font names, so a face it looks for must be enumerable under
// that full name (the test prefix installs one).
#include <windows.h>
#include <objidl.h>
#include <shlwapi.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <string>

#include "base/path.h"
#include "base/system.h"

namespace {

using namespace Gdiplus::DllExports;

// Width, height and frame count of every image the screens draw; frameWidth is width / frames,
// rounded down as the drawing code divides. Two button strips are one pixel wider than their three
// frames and the questionnaire's page is drawn whole: their frame width leaves a rest.
struct SkinImage {
    int id;
    UINT width;
    UINT height;
    UINT frames;
    UINT frameWidth;
};

constexpr SkinImage kSkinImages[] = {
    {237, 319, 40, 3, 106},   {238, 54, 18, 3, 18},     {239, 144, 18, 8, 18},
    {240, 112, 14, 8, 14},    {241, 319, 40, 3, 106},   {242, 288, 32, 3, 96},
    {244, 542, 255, 1, 542},  {245, 160, 20, 8, 20},    {246, 10, 30, 1, 10},
    {247, 489, 10, 1, 489},   {248, 489, 10, 1, 489},   {252, 60, 60, 1, 60},
    {254, 542, 384, 3, 180},  {255, 288, 32, 3, 96},    {300, 542, 302, 1, 542},
    {301, 54, 18, 3, 18},     {302, 60, 6, 3, 20},      {304, 510, 44, 3, 170},
    {305, 542, 384, 1, 542},  {306, 542, 384, 1, 542},  {307, 288, 32, 3, 96},
    {308, 1728, 106, 8, 216}, {309, 1600, 108, 8, 200}, {310, 1600, 108, 8, 200},
    {311, 1728, 106, 8, 216}, {312, 79, 84, 1, 79},     {313, 404, 264, 1, 404},
    {314, 543, 416, 1, 543},  {315, 479, 223, 1, 479},  {316, 69, 23, 3, 23},
    {319, 540, 341, 1, 540},  {320, 96, 96, 1, 96},     {321, 85, 80, 1, 85},
    {322, 542, 468, 1, 542},  {323, 288, 32, 3, 96},
};

class GdiplusSession {
  public:
    GdiplusSession() {
        Gdiplus::GdiplusStartupInput input;
        ok_ = Gdiplus::GdiplusStartup(&token_, &input, nullptr) == Gdiplus::Ok;
    }
    ~GdiplusSession() {
        if (ok_)
            Gdiplus::GdiplusShutdown(token_);
    }
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;
    bool ok() const { return ok_; }

  private:
    ULONG_PTR token_ = 0;
    bool ok_ = false;
};

// A PNG resource of the module decoded with GDI+, as the skin's image loader does it.
class DecodedPng {
  public:
    DecodedPng(HMODULE module, int id) {
        const void* bytes;
        DWORD size;
        IStream* stream = base::ResourceData(module, id, L"PNG", bytes, size)
                              ? SHCreateMemStream(static_cast<const BYTE*>(bytes), size)
                              : nullptr;
        if (!stream)
            return;
        if (GdipCreateBitmapFromStream(stream, &bitmap_) != Gdiplus::Ok)
            bitmap_ = nullptr;
        stream->Release();
        if (bitmap_) {
            GdipGetImageWidth(bitmap_, &width_);
            GdipGetImageHeight(bitmap_, &height_);
        }
    }
    ~DecodedPng() {
        if (bitmap_)
            GdipDisposeImage(bitmap_);
    }
    DecodedPng(const DecodedPng&) = delete;
    DecodedPng& operator=(const DecodedPng&) = delete;

    bool decoded() const { return bitmap_ != nullptr; }
    UINT width() const { return width_; }
    UINT height() const { return height_; }
    BYTE Alpha(UINT x, UINT y) const {
        Gdiplus::ARGB colour = 0;
        GdipBitmapGetPixel(bitmap_, static_cast<INT>(x), static_cast<INT>(y), &colour);
        return static_cast<BYTE>(colour >> 24);
    }

  private:
    Gdiplus::GpBitmap* bitmap_ = nullptr;
    UINT width_ = 0;
    UINT height_ = 0;
};

class SkinResources : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(gdiplus_.ok());
        // Read as data: nothing of the program runs, and it loads whatever its architecture.
        std::wstring exe = path::Join(path::ModuleDir(), L"Uninstall.exe");
        module_ = LoadLibraryExW(exe.c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr)
            << "cannot read " << testing::PrintToString(exe) << ", error " << GetLastError();
    }
    void TearDown() override {
        if (module_)
            FreeLibrary(module_);
    }

    GdiplusSession gdiplus_;
    HMODULE module_ = nullptr;
};

TEST_F(SkinResources, EveryImageDecodesAtItsSizeAndSplitsIntoItsFrames) {
    for (const SkinImage& image : kSkinImages) {
        SCOPED_TRACE(testing::Message() << "image " << image.id);
        DecodedPng png(module_, image.id);
        ASSERT_TRUE(png.decoded());
        EXPECT_EQ(png.width(), image.width);
        EXPECT_EQ(png.height(), image.height);
        EXPECT_EQ(png.width() / image.frames, image.frameWidth);
    }
}

TEST_F(SkinResources, LayeredBackgroundsAreCardsOnATransparentMargin) {
    // The main window's and the progress window's backgrounds: their outer edge stays fully
    // transparent (the layered window shows nothing and takes no clicks there) and the card in
    // the middle is opaque.
    for (int id : {300, 305, 306}) {
        SCOPED_TRACE(testing::Message() << "image " << id);
        DecodedPng png(module_, id);
        ASSERT_TRUE(png.decoded());
        const UINT right = png.width() - 1, bottom = png.height() - 1;
        for (UINT x = 0; x <= right; ++x) {
            ASSERT_EQ(png.Alpha(x, 0), 0) << "top edge at x " << x;
            ASSERT_EQ(png.Alpha(x, bottom), 0) << "bottom edge at x " << x;
        }
        for (UINT y = 0; y <= bottom; ++y) {
            ASSERT_EQ(png.Alpha(0, y), 0) << "left edge at y " << y;
            ASSERT_EQ(png.Alpha(right, y), 0) << "right edge at y " << y;
        }
        EXPECT_EQ(png.Alpha(png.width() / 2, png.height() / 2), 255);
    }
}

TEST_F(SkinResources, NoImageBeyondTheTableAndNoneMissing) {
    // Every id of the skin's range that the table does not list is absent, so a stray or
    // renumbered image shows here.
    for (int id = 230; id <= 330; ++id) {
        bool listed = false;
        for (const SkinImage& image : kSkinImages)
            listed = listed || image.id == id;
        bool present = FindResourceW(module_, MAKEINTRESOURCEW(id), L"PNG") != nullptr;
        EXPECT_EQ(present, listed) << "image " << id;
    }
}

// The head of an extended dialog template (DLGTEMPLATEEX), which the SDK declares only in prose.
struct ExtendedDialogHead {
    WORD version;
    WORD signature;
    DWORD helpId;
    DWORD exStyle;
    DWORD style;
    WORD items;
};

TEST_F(SkinResources, MessageBoxTemplateIsAnEmptyCaptionlessPopup) {
    HRSRC info = FindResourceW(module_, MAKEINTRESOURCEW(249), RT_DIALOG);
    ASSERT_NE(info, nullptr);
    const auto* bytes = static_cast<const WORD*>(LockResource(LoadResource(module_, info)));
    ASSERT_NE(bytes, nullptr);
    // An extended template starts with its version 1 and signature 0xFFFF; a plain one with the
    // style.
    DWORD style = 0;
    WORD items = 0;
    if (bytes[0] == 1 && bytes[1] == 0xFFFF) {
        const auto* head = reinterpret_cast<const ExtendedDialogHead*>(bytes);
        style = head->style;
        items = head->items;
    } else {
        const auto* head = reinterpret_cast<const DLGTEMPLATE*>(bytes);
        style = head->style;
        items = head->cdit;
    }
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_EQ(style & WS_CAPTION, 0u);
    EXPECT_EQ(items, 0);
}

int CALLBACK CollectFullName(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM found) {
    const auto* full = reinterpret_cast<const ENUMLOGFONTW*>(font);
    if (lstrcmpiW(full->elfFullName, L"Microsoft YaHei") == 0)
        *reinterpret_cast<bool*>(found) = true;
    return 1;
}

TEST(SkinFonts, AUserInterfaceFaceIsEnumeratedUnderItsFullName) {
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    bool found = false;
    EnumFontFamiliesW(screen, nullptr, CollectFullName, reinterpret_cast<LPARAM>(&found));
    ReleaseDC(nullptr, screen);
    EXPECT_TRUE(found) << "no font family reports the full name \"Microsoft YaHei\"";
}

}  // namespace
