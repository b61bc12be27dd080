// The skin: fonts, images and cursors by numeric id, created on first use and kept until the
// skin is released at the end of the process; and the choice of the user-interface font face.
#pragma once

#include <windows.h>

#include <gdiplus.h>

#include <map>
#include <string>

#include "ui/layer/image.h"

namespace ui {

// Font styles of AddFont (GDI+ FontStyle values).
constexpr int kFontRegular = 0;
constexpr int kFontBold = 1;
constexpr int kFontUnderline = 4;

// The hand cursor's id in the skin.
constexpr int kHandCursorId = 1001;

// The skin resource registry: one per process (Skin()), filled at start-up.
class SkinRegistry {
  public:
    SkinRegistry() = default;
    ~SkinRegistry();
    SkinRegistry(const SkinRegistry&) = delete;
    SkinRegistry& operator=(const SkinRegistry&) = delete;

    // The module the images and non-system cursors are loaded from (the application instance).
    void SetModule(HMODULE module) { module_ = module; }
    HMODULE Module() const { return module_; }

    // Registrations: 0 (and nothing changed) when the id is there already, else 1.
    int AddFont(int id, const std::wstring& family, float sizePixels, int style);
    int AddImage(int id, UINT resourceId, int frameCount);
    // `name` is a resource name or MAKEINTRESOURCE id; `system`: a system cursor (IDC_*).
    int AddCursor(int id, const wchar_t* name, bool system);

    // Null for -1 or an unknown id. Created on first request and owned by the registry. An image
    // whose loading failed stays registered as an empty image (not valid, draws nothing).
    Gdiplus::GpFont* GetFont(int id);
    CImage* GetImage(int id);
    HCURSOR GetSkinCursor(int id);

    // Deletes every font and image and forgets every entry (before GDI+ shuts down).
    void Release();

  private:
    struct FontEntry {
        bool created = false;
        Gdiplus::GpFont* font = nullptr;
        std::wstring family;
        float size = 0;
        int style = 0;
    };
    struct ImageEntry {
        bool loaded = false;
        CImage* image = nullptr;
        UINT resourceId = 0;
        int frameCount = 1;
    };
    struct CursorEntry {
        bool loaded = false;
        const wchar_t* name = nullptr;  // an id (MAKEINTRESOURCE) or a static string
        bool system = false;
        HCURSOR cursor = nullptr;
    };

    HMODULE module_ = nullptr;
    std::map<int, FontEntry> fonts_;
    std::map<int, ImageEntry> images_;
    std::map<int, CursorEntry> cursors_;
};

// The process's skin registry, created on first use, never destroyed.
SkinRegistry& Skin();

// Shorthands for Skin().X(...).
int AddFont(int id, const std::wstring& family, float sizePixels, int style);
int AddImage(int id, UINT resourceId, int frameCount);
Gdiplus::GpFont* GetFont(int id);
CImage* GetImage(int id);
HCURSOR GetSkinCursor(int id);

// Font choice. The faces looked for, one bit each in the set of faces found on the system.
enum FaceBit : unsigned {
    kFaceYaHeiChinese = 0x01,  // 微软雅黑
    kFaceYaHei = 0x02,         // Microsoft YaHei
    kFaceYaHeiUi = 0x04,       // Microsoft YaHei UI
    kFaceSimSun = 0x08,        // 宋体
    kFaceMingLiU = 0x10,       // 新細明體
    kFaceTahoma = 0x20,        // Tahoma
    kAllFaces = 0x3F,
};
// The face name of one bit (empty for anything else).
const wchar_t* FaceNameOfBit(unsigned bit);
// The face the choosing rule takes from a set of found faces: the first present of 微软雅黑,
// Microsoft YaHei, Microsoft YaHei UI, 宋体, 新細明體, Tahoma; empty when none is.
std::wstring ChooseFace(unsigned foundFaces);
// The faces of the table among the installed families (full names, case-insensitive).
unsigned FindInstalledFaces();

// Chooses the face (on NT 6 and later by enumerating the installed fonts, on older systems
// 宋体) and creates the UI HFONT. Runs once; later calls change nothing.
void ChooseUiFont();
// The chosen face, empty when none of the faces is installed (or before ChooseUiFont).
const std::wstring& GetFaceName();
// The 12-pixel UI font the screens give their edit boxes; null before ChooseUiFont.
HFONT GetUiFont();

// Start-up: chooses the font and registers the skin's fonts, images and hand cursor, once per
// process, with `instance` as the module of the images.
void RegisterSkin(HINSTANCE instance);
// Clean-up: releases what the skin created (fonts, images), before GDI+ shuts down.
void ReleaseSkin();

}  // namespace ui
