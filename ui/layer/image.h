// A picture the screens draw: a GDI+ bitmap decoded from PNG data, seen as a horizontal strip of
// equal frames (one frame per visual state of a button or checkbox).
#pragma once

#include <windows.h>

#include <gdiplus.h>

#include <cstddef>

class CImage {
  public:
    CImage() = default;
    explicit CImage(int frameCount) { SetFrameCount(frameCount); }
    virtual ~CImage();
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // Decodes the resource `resourceId` of `type` in `module` (null: the executable). Any previous
    // picture is dropped first; on failure the image is empty. True when the result is valid.
    bool LoadFromResource(UINT resourceId, const wchar_t* type, HMODULE module);
    // The same from encoded bytes in memory (PNG, or any format GDI+ decodes); the bytes are
    // copied, the caller keeps its buffer.
    bool LoadFromMemory(const void* data, size_t size);
    // Drops the picture; the frame count stays.
    void Clear();

    // Width and height both non-zero.
    bool IsValid() const { return width_ != 0 && height_ != 0; }
    // The whole strip's size in pixels (0 x 0 when empty).
    SIZE GetSize() const { return SIZE{static_cast<LONG>(width_), static_cast<LONG>(height_)}; }
    // Strip width / frame count.
    int GetFrameWidth() const;
    int GetFrameCount() const { return frameCount_; }
    // n <= 0 counts as 1.
    void SetFrameCount(int n) { frameCount_ = n > 0 ? n : 1; }

    // Stretches frame `frameIndex` into (x, y, width, height); an index past the last frame draws
    // frame 0. Nothing when the image or the DC is not valid.
    void DrawFrame(HDC hdc, int x, int y, int width, int height, int frameIndex) const;
    // Stretches the source rectangle of the strip into the destination rectangle.
    void DrawPart(HDC hdc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
                  int srcHeight) const;
    // The same with floating-point destination coordinates (nine-grid pieces meet without gaps).
    void DrawPartF(HDC hdc, float x, float y, float width, float height, float srcX, float srcY,
                   float srcWidth, float srcHeight) const;

    // The GDI+ bitmap, null when empty. Still owned by the image.
    Gdiplus::GpBitmap* Bitmap() const { return bitmap_; }

  private:
    bool LoadFromStream(IStream* stream);

    Gdiplus::GpBitmap* bitmap_ = nullptr;
    UINT width_ = 0;
    UINT height_ = 0;
    int frameCount_ = 1;
};
