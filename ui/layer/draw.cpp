/*
 * Implements the stateless GDI+ helpers. Each call wraps the DC in a ScopedGraphics, makes its own
 * brush or string format, draws, and deletes what it made before returning. The only state shared
 * between calls is the atomic text anti-alias flag, which DrawLayerText reads. Nine-grid and strip
 * drawing go through CImage's part-drawing methods rather than through GDI+ directly.
 */
#include "ui/layer/draw.h"

#include <atomic>

#include "ui/layer/image.h"

using namespace Gdiplus;

namespace ui {
namespace {

// 0 is off and 1 is on. It is atomic so that windows on different threads can set and read it
// without a data race.
std::atomic<int> g_textAntialias{0};

// A Graphics on a DC, deleted at the end of the scope.
class ScopedGraphics {
  public:
    explicit ScopedGraphics(HDC hdc) {
        // A failed creation leaves null, so callers return early and the destructor deletes
        // nothing.
        if (hdc && DllExports::GdipCreateFromHDC(hdc, &graphics_) != Ok)
            graphics_ = nullptr;
    }
    ~ScopedGraphics() {
        if (graphics_)
            DllExports::GdipDeleteGraphics(graphics_);
    }
    ScopedGraphics(const ScopedGraphics&) = delete;
    ScopedGraphics& operator=(const ScopedGraphics&) = delete;
    GpGraphics* Get() const { return graphics_; }

  private:
    GpGraphics* graphics_ = nullptr;
};

bool Drawable(const CImage* image) {
    return image && image->IsValid();
}

}  // namespace

void SetTextAntialias(bool on) {
    g_textAntialias = on ? 1 : 0;
}

bool TextAntialias() {
    return g_textAntialias != 0;
}

void FillAlphaRect(HDC hdc, const RECT& rect, COLORREF color, BYTE alpha) {
    if (!hdc || color == kNoColor)
        return;
    ScopedGraphics graphics(hdc);
    if (!graphics.Get())
        return;
    GpSolidFill* brush = nullptr;
    // If the brush cannot be made, nothing is drawn; the Graphics is still deleted by its scope.
    if (DllExports::GdipCreateSolidFill(ToArgb(color, alpha), &brush) != Ok)
        return;
    DllExports::GdipFillRectangleI(graphics.Get(), brush, rect.left, rect.top,
                                   rect.right - rect.left, rect.bottom - rect.top);
    DllExports::GdipDeleteBrush(brush);
}

GpStringFormat* MakeStringFormat(int format) {
    INT flags = 0;
    // These flags can only be given at creation, so they are gathered before
    // GdipCreateStringFormat.
    if (format & kTextNoClip)
        flags |= StringFormatFlagsNoClip;
    if (format & kTextNoWrap)
        flags |= StringFormatFlagsNoWrap;
    GpStringFormat* stringFormat = nullptr;
    if (DllExports::GdipCreateStringFormat(flags, LANG_NEUTRAL, &stringFormat) != Ok)
        return nullptr;
    // Centre wins over bottom when both bits are set. For example, kTextFormatLeft (0x1001) gives
    // a centred line, near (left) alignment and no wrapping.
    StringAlignment line = (format & kTextVCenter)  ? StringAlignmentCenter
                           : (format & kTextBottom) ? StringAlignmentFar
                                                    : StringAlignmentNear;
    StringAlignment align = (format & kTextHCenter) ? StringAlignmentCenter
                            : (format & kTextRight) ? StringAlignmentFar
                                                    : StringAlignmentNear;
    DllExports::GdipSetStringFormatLineAlign(stringFormat, line);
    DllExports::GdipSetStringFormatAlign(stringFormat, align);
    // The character ellipsis takes precedence, so the word ellipsis applies only when 0x0100 is
    // clear.
    if (format & kTextEllipsisChar)
        DllExports::GdipSetStringFormatTrimming(stringFormat, StringTrimmingEllipsisCharacter);
    else if (format & kTextEllipsisWord)
        DllExports::GdipSetStringFormatTrimming(stringFormat, StringTrimmingEllipsisWord);
    return stringFormat;
}

void DrawLayerText(HDC hdc, const std::wstring& text, const RECT& rect, GpFont* font,
                   COLORREF color, int format, BYTE alpha) {
    if (!hdc || alpha == 0 || color == kNoColor || text.empty())
        return;
    ScopedGraphics graphics(hdc);
    if (!graphics.Get())
        return;
    GpStringFormat* stringFormat = MakeStringFormat(format);
    GpSolidFill* brush = nullptr;
    // If either the format or the brush fails, nothing is drawn, but a format that was made is
    // still deleted below.
    if (stringFormat && DllExports::GdipCreateSolidFill(ToArgb(color, alpha), &brush) == Ok) {
        // The Graphics is new on each call, so a cleared flag just leaves GDI+'s default hint and
        // needs no reset.
        if (TextAntialias())
            DllExports::GdipSetTextRenderingHint(graphics.Get(), TextRenderingHintAntiAlias);
        RectF layout(static_cast<REAL>(rect.left), static_cast<REAL>(rect.top),
                     static_cast<REAL>(rect.right - rect.left),
                     static_cast<REAL>(rect.bottom - rect.top));
        // The length is passed explicitly, so the whole string is drawn.
        DllExports::GdipDrawString(graphics.Get(), text.c_str(), static_cast<INT>(text.size()),
                                   font, &layout, stringFormat, brush);
        DllExports::GdipDeleteBrush(brush);
    }
    if (stringFormat)
        DllExports::GdipDeleteStringFormat(stringFormat);
}

void DrawNineGrid(HDC hdc, const CImage* image, const RECT& dest, const RECT& center) {
    if (!hdc || !Drawable(image))
        return;
    SIZE size = image->GetSize();
    // Source columns and rows: [0, cl) [cl, cr) [cr, w); destination the same with the right
    // and bottom margins kept at their image size.
    const float sx[4] = {0, float(center.left), float(center.right), float(size.cx)};
    const float sy[4] = {0, float(center.top), float(center.bottom), float(size.cy)};
    // Example: a 30x30 image with center {10,10,20,20} over dest {0,0,100,50} gives sx 0,10,20,30
    // and dx 0,10,90,100, so the middle column stretches from 10 to 80 pixels.
    const float dx[4] = {float(dest.left), float(dest.left + center.left),
                         float(dest.right - (size.cx - center.right)), float(dest.right)};
    const float dy[4] = {float(dest.top), float(dest.top + center.top),
                         float(dest.bottom - (size.cy - center.bottom)), float(dest.bottom)};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            float srcWidth = sx[column + 1] - sx[column];
            float srcHeight = sy[row + 1] - sy[row];
            float width = dx[column + 1] - dx[column];
            float height = dy[row + 1] - dy[row];
            // Empty pieces are skipped. Examples are a center.left of 0, or a dest narrower than
            // both margins, which makes the middle width negative.
            if (srcWidth <= 0 || srcHeight <= 0 || width <= 0 || height <= 0)
                continue;
            image->DrawPartF(hdc, dx[column], dy[row], width, height, sx[column], sy[row], srcWidth,
                             srcHeight);
        }
    }
}

void DrawStretchedStrip(HDC hdc, const CImage* image, const RECT& dest) {
    if (!hdc || !Drawable(image))
        return;
    SIZE size = image->GetSize();
    // The width comes from dest and the height from the image; dest's bottom is not used.
    image->DrawPart(hdc, dest.left, dest.top, dest.right - dest.left, size.cy, 0, 0, size.cx,
                    size.cy);
}

}  // namespace ui
