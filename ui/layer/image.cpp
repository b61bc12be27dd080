/*
 * Decodes encoded image bytes into a GDI+ bitmap through the flat API and draws it as a horizontal
 * strip of equal frames. Loading runs LoadFromResource to LoadFromMemory to LoadFromStream, and
 * each step clears the previous picture first, so a failed load leaves the image empty. Drawing
 * creates a GDI+ graphics object on the given DC for each call and deletes it afterwards.
 */
#include "ui/layer/image.h"

#include <objidl.h>

#include <cstring>

#include "base/system.h"

using namespace Gdiplus;

CImage::~CImage() {
    Clear();
}

void CImage::Clear() {
    if (bitmap_)
        DllExports::GdipDisposeImage(bitmap_);
    bitmap_ = nullptr;
    // Zero sizes make IsValid false, which every drawing call checks.
    width_ = height_ = 0;
}

bool CImage::LoadFromResource(UINT resourceId, const wchar_t* type, HMODULE module) {
    Clear();
    const void* bytes;
    DWORD size;
    if (!base::ResourceData(module, resourceId, type, bytes, size))
        return false;
    return LoadFromMemory(bytes, size);
}

bool CImage::LoadFromMemory(const void* data, size_t size) {
    Clear();
    if (!data || size == 0)
        return false;
    // A fixed block is needed because the stream is created over the HGLOBAL handle.
    HGLOBAL memory = GlobalAlloc(GMEM_FIXED, size);
    if (!memory)
        return false;
    memcpy(memory, data, size);  // GMEM_FIXED: the handle is the address
    IStream* stream = nullptr;
    // The stream owns the memory from here on and frees it when released.
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
        // The stream was not created, so it never took the memory and it is freed here.
        GlobalFree(memory);
        return false;
    }
    bool loaded = LoadFromStream(stream);
    stream->Release();
    return loaded;
}

bool CImage::LoadFromStream(IStream* stream) {
    GpBitmap* bitmap = nullptr;
    if (DllExports::GdipCreateBitmapFromStream(stream, &bitmap) != Ok || !bitmap)
        return false;
    UINT width = 0, height = 0;
    DllExports::GdipGetImageWidth(bitmap, &width);
    DllExports::GdipGetImageHeight(bitmap, &height);
    bitmap_ = bitmap;
    width_ = width;
    height_ = height;
    // A bitmap reporting zero width or height counts as a failed load and is disposed.
    if (!IsValid()) {
        Clear();
        return false;
    }
    return true;
}

int CImage::GetFrameWidth() const {
    // Integer division: a 300-pixel strip of 4 frames gives 75, and leftover pixels are never
    // drawn. frameCount_ stays at 1 or more, so the divisor is never zero.
    return static_cast<int>(width_) / frameCount_;
}

void CImage::DrawFrame(HDC hdc, int x, int y, int width, int height, int frameIndex) const {
    if (!hdc || !IsValid())
        return;
    int frameWidth = GetFrameWidth();
    // Out-of-range indices fall back to frame 0; with 3 frames, index 3 or -1 draws frame 0, and
    // index 2 takes source x 2 × frameWidth.
    int index = frameIndex > frameCount_ - 1 || frameIndex < 0 ? 0 : frameIndex;
    DrawPart(hdc, x, y, width, height, frameWidth * index, 0, frameWidth,
             static_cast<int>(height_));
}

void CImage::DrawPart(HDC hdc, int x, int y, int width, int height, int srcX, int srcY,
                      int srcWidth, int srcHeight) const {
    if (!hdc || !IsValid())
        return;
    GpGraphics* graphics = nullptr;
    // A DC GDI+ cannot wrap leaves the call drawing nothing.
    if (DllExports::GdipCreateFromHDC(hdc, &graphics) != Ok)
        return;
    DllExports::GdipDrawImageRectRectI(graphics, bitmap_, x, y, width, height, srcX, srcY, srcWidth,
                                       srcHeight, UnitPixel, nullptr, nullptr, nullptr);
    DllExports::GdipDeleteGraphics(graphics);
}

void CImage::DrawPartF(HDC hdc, float x, float y, float width, float height, float srcX, float srcY,
                       float srcWidth, float srcHeight) const {
    if (!hdc || !IsValid())
        return;
    GpGraphics* graphics = nullptr;
    if (DllExports::GdipCreateFromHDC(hdc, &graphics) != Ok)
        return;
    DllExports::GdipDrawImageRectRect(graphics, bitmap_, x, y, width, height, srcX, srcY, srcWidth,
                                      srcHeight, UnitPixel, nullptr, nullptr, nullptr);
    DllExports::GdipDeleteGraphics(graphics);
}
