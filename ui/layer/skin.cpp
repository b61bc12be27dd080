/*
 * Keeps the per-process skin registry that maps numeric ids to fonts, images and cursors,
 * registers the start-up set of them, and chooses the face of the user-interface font.
 * RegisterSkin must run first: it chooses the face, then fills the registry, so every registered
 * font gets that face as its family. Registration records only a description; GetFont, GetImage
 * and GetSkinCursor create the object on first request and cache it in the entry. ReleaseSkin
 * frees the fonts and images and empties every map, so later lookups answer null.
 */
#include "ui/layer/skin.h"

#include <wchar.h>

#include "base/log.h"
#include "base/system.h"

using namespace Gdiplus;

namespace ui {

SkinRegistry::~SkinRegistry() {
    Release();
}

int SkinRegistry::AddFont(int id, const std::wstring& family, float sizePixels, int style) {
    if (fonts_.count(id))
        return 0;
    // The count check above keeps an existing entry from being overwritten; operator[] then
    // default-constructs a fresh, not-yet-created entry.
    FontEntry& entry = fonts_[id];
    entry.family = family;
    entry.size = sizePixels;
    entry.style = style;
    return 1;
}

int SkinRegistry::AddImage(int id, UINT resourceId, int frameCount) {
    if (images_.count(id))
        return 0;
    ImageEntry& entry = images_[id];
    entry.resourceId = resourceId;
    entry.frameCount = frameCount;
    return 1;
}

int SkinRegistry::AddCursor(int id, const wchar_t* name, bool system) {
    if (cursors_.count(id))
        return 0;
    CursorEntry& entry = cursors_[id];
    entry.name = name;
    entry.system = system;
    return 1;
}

GpFont* SkinRegistry::GetFont(int id) {
    auto found = id == -1 ? fonts_.end() : fonts_.find(id);
    if (found == fonts_.end())
        return nullptr;
    FontEntry& entry = found->second;
    // The entry is marked created before the attempt, so a face that cannot be made is logged once
    // and not retried on every draw.
    if (!entry.created) {
        entry.created = true;
        GpFontFamily* family = nullptr;
        if (DllExports::GdipCreateFontFamilyFromName(entry.family.c_str(), nullptr, &family) ==
            Ok) {
            if (DllExports::GdipCreateFont(family, entry.size, entry.style, UnitPixel,
                                           &entry.font) != Ok)
                entry.font = nullptr;
            // The font keeps what it needs, so the family is freed at once whether or not
            // GdipCreateFont succeeded.
            DllExports::GdipDeleteFontFamily(family);
        }
        if (!entry.font)
            Log(L"skin font %d (\"%s\", %d px) cannot be created", id, entry.family.c_str(),
                static_cast<int>(entry.size));
    }
    return entry.font;
}

CImage* SkinRegistry::GetImage(int id) {
    auto found = id == -1 ? images_.end() : images_.find(id);
    if (found == images_.end())
        return nullptr;
    ImageEntry& entry = found->second;
    if (!entry.loaded) {
        // Marked loaded even when the resource is missing: the empty image draws nothing, and
        // the resource is not looked for again on every paint.
        entry.loaded = true;
        entry.image = new CImage(entry.frameCount);
        if (!entry.image->LoadFromResource(entry.resourceId, L"PNG", module_))
            Log(L"skin image %d (PNG resource %u) cannot be loaded", id, entry.resourceId);
    }
    return entry.image;
}

HCURSOR SkinRegistry::GetSkinCursor(int id) {
    // Unlike fonts and images, -1 gets no special case here; it is simply an id that is looked up.
    auto found = cursors_.find(id);
    if (found == cursors_.end())
        return nullptr;
    CursorEntry& entry = found->second;
    if (!entry.loaded) {
        entry.loaded = true;
        // A null module with a system cursor name asks LoadCursorW for a predefined cursor; a null
        // result is cached like any other.
        entry.cursor = LoadCursorW(entry.system ? nullptr : module_, entry.name);
    }
    return entry.cursor;
}

void SkinRegistry::Release() {
    for (auto& [id, entry] : fonts_) {
        if (entry.font)
            DllExports::GdipDeleteFont(entry.font);
    }
    for (auto& [id, entry] : images_)
        delete entry.image;
    // Cursors from LoadCursorW are shared and never destroyed.
    fonts_.clear();
    // Clearing the maps matters because Skin() is never destroyed: the destructor's Release would
    // otherwise never run and the entries would still point at freed objects.
    images_.clear();
    cursors_.clear();
}

SkinRegistry& Skin() {
    // Heap-allocated and leaked on purpose, so no exit-time destructor can run after GDI+ has shut
    // down.
    static SkinRegistry* registry = new SkinRegistry;  // never destroyed: no order at exit
    return *registry;
}

int AddFont(int id, const std::wstring& family, float sizePixels, int style) {
    return Skin().AddFont(id, family, sizePixels, style);
}
int AddImage(int id, UINT resourceId, int frameCount) {
    return Skin().AddImage(id, resourceId, frameCount);
}
GpFont* GetFont(int id) {
    return Skin().GetFont(id);
}
CImage* GetImage(int id) {
    return Skin().GetImage(id);
}
HCURSOR GetSkinCursor(int id) {
    return Skin().GetSkinCursor(id);
}

// ---- Font choice ----

namespace {

struct FaceOfBit {
    unsigned bit;
    const wchar_t* name;
};
// In order of preference.
constexpr FaceOfBit kFaces[] = {
    {kFaceYaHeiChinese, L"微软雅黑"},      {kFaceYaHei, L"Microsoft YaHei"},
    {kFaceYaHeiUi, L"Microsoft YaHei UI"}, {kFaceSimSun, L"宋体"},
    {kFaceMingLiU, L"新細明體"},           {kFaceTahoma, L"Tahoma"},
};

struct UiFont {
    bool chosen = false;
    std::wstring face;
    HFONT font = nullptr;
    unsigned found = 0;
};

UiFont& TheUiFont() {
    static UiFont* font = new UiFont;  // never destroyed: the screens hold its HFONT
    return *font;
}

int CALLBACK CollectFace(const LOGFONTW* logFont, const TEXTMETRICW*, DWORD, LPARAM param) {
    // The accumulated bit set travels through the LPARAM of EnumFontFamiliesW.
    auto* found = reinterpret_cast<unsigned*>(param);
    // EnumFontFamiliesW hands an ENUMLOGFONTW, whose full name is what the table holds.
    const auto* full = reinterpret_cast<const ENUMLOGFONTW*>(logFont);
    for (const FaceOfBit& face : kFaces) {
        if (_wcsicmp(full->elfFullName, face.name) == 0)
            *found |= face.bit;
    }
    // Returning 0 stops the enumeration early once all six faces (kAllFaces, 0x3F) have been seen.
    return *found == kAllFaces ? 0 : 1;
}

}  // namespace

const wchar_t* FaceNameOfBit(unsigned bit) {
    for (const FaceOfBit& face : kFaces) {
        if (face.bit == bit)
            return face.name;
    }
    // Only a single table bit matches; a combined value such as 0x03 yields the empty name.
    return L"";
}

std::wstring ChooseFace(unsigned foundFaces) {
    // kFaces is in preference order, so the first set bit wins: found = 0x28 fails 0x01, 0x02 and
    // 0x04, then matches 0x08 and returns the fourth face, even though 0x20 is also present.
    for (const FaceOfBit& face : kFaces) {
        if (foundFaces & face.bit)
            return face.name;
    }
    return std::wstring();
}

unsigned FindInstalledFaces() {
    unsigned found = 0;
    HDC screen = GetDC(nullptr);
    if (!screen)
        return 0;
    EnumFontFamiliesW(screen, nullptr, CollectFace, reinterpret_cast<LPARAM>(&found));
    ReleaseDC(nullptr, screen);
    return found;
}

void ChooseUiFont() {
    UiFont& ui = TheUiFont();
    if (ui.chosen)
        return;
    // Set before any work, so a failed choice is not repeated on later calls.
    ui.chosen = true;
    DWORD major = 0, minor = 0;
    // Before NT 6 the enumeration is not trusted; those systems all have 宋体.
    bool enumerate = base::NtVersionNumbers(major, minor) && major >= 6;
    ui.found = enumerate ? FindInstalledFaces() : kFaceSimSun;
    ui.face = ChooseFace(ui.found);
    if (ui.face.empty())
        Log(L"none of the user-interface fonts is installed; text is not drawn");
    // A negative height asks GDI for a 12-pixel character height rather than cell height.
    ui.font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS,
                          ui.face.c_str());
}

const std::wstring& GetFaceName() {
    return TheUiFont().face;
}

HFONT GetUiFont() {
    return TheUiFont().font;
}

// ---- Start-up registrations ----

namespace {

struct FontRow {
    int id;
    float size;
    int style;
};
constexpr FontRow kFontRows[] = {
    {1001, 8, kFontRegular},    {1002, 9, kFontRegular},  {1003, 12, kFontRegular},
    {1004, 12, kFontUnderline}, {1005, 12, kFontBold},    {1006, 14, kFontRegular},
    {1007, 14, kFontUnderline}, {1008, 14, kFontBold},    {1009, 15, kFontBold},
    {1010, 17, kFontRegular},   {1011, 16, kFontRegular}, {1012, 18, kFontRegular},
    {1013, 22, kFontRegular},
};

struct ImageRow {
    int id;
    int frames;
};
constexpr ImageRow kImageRows[] = {
    {237, 3}, {238, 3}, {239, 8}, {240, 8}, {241, 3}, {242, 3}, {244, 1}, {245, 8}, {246, 1},
    {247, 1}, {248, 1}, {252, 1}, {254, 3}, {255, 3}, {300, 1}, {301, 3}, {302, 3}, {304, 3},
    {305, 1}, {306, 1}, {307, 3}, {308, 8}, {309, 8}, {310, 8}, {311, 8}, {312, 1}, {313, 1},
    {314, 1}, {315, 1}, {316, 3}, {319, 1}, {320, 1}, {321, 1}, {322, 1}, {323, 3},
};

// Built once per process: the registrations of the skin.
class ResInitializer {
  public:
    // Font and image registrations use the face chosen by ChooseUiFont, which RegisterSkin has
    // already run.
    explicit ResInitializer(HINSTANCE instance) {
        SkinRegistry& skin = Skin();
        skin.SetModule(instance);
        const std::wstring& face = GetFaceName();
        for (const FontRow& row : kFontRows)
            skin.AddFont(row.id, face, row.size, row.style);
        for (const ImageRow& row : kImageRows)
            skin.AddImage(row.id, static_cast<UINT>(row.id), row.frames);
        // Cursors live in their own map, so this id does not clash with font 1001.
        skin.AddCursor(kHandCursorId, IDC_HAND, true);
    }
};

}  // namespace

void RegisterSkin(HINSTANCE instance) {
    ChooseUiFont();
    // A function-local static, so the registrations happen once; a later call with another
    // instance changes nothing.
    static ResInitializer initializer(instance);
}

void ReleaseSkin() {
    Skin().Release();
}

}  // namespace ui
