// The stateless drawing functions every window and control draws with, and what they share:
// colours as a COLORREF plus a separate alpha, the text format bits, and the process-wide text
// mode flag. Each function makes its own GDI+ Graphics on the DC and deletes it before returning.
#pragma once

#include <windows.h>

#include <gdiplus.h>

#include <string>

class CImage;

namespace ui {

// A colour value meaning "none": nothing is drawn.
constexpr COLORREF kNoColor = static_cast<COLORREF>(-1);
// The alpha that controls and screens fill and write with.
constexpr BYTE kDrawAlpha = 254;

// Text format bits (a control's text format and DrawLayerText's `format`).
enum TextFormat : int {
    kTextVCenter = 0x0001,       // line alignment centre
    kTextBottom = 0x0002,        // line alignment far; neither: top
    kTextHCenter = 0x0010,       // alignment centre
    kTextRight = 0x0020,         // alignment far; neither: left
    kTextEllipsisChar = 0x0100,  // trimming: ellipsis character
    kTextEllipsisWord = 0x0200,  // trimming: ellipsis word (only without 0x0100)
    kTextNoClip = 0x0400,        // StringFormatFlagsNoClip
    kTextNoWrap = 0x1000,        // StringFormatFlagsNoWrap
};
// A plain control: centred both ways, one line.
constexpr int kTextFormatCentered = kTextNoWrap | kTextHCenter | kTextVCenter;  // 0x1011
// Labels and checkboxes: vertically centred, left, one line.
constexpr int kTextFormatLeft = kTextNoWrap | kTextVCenter;  // 0x1001

// ARGB of a COLORREF and an alpha, as GDI+ brushes take it.
constexpr Gdiplus::ARGB ToArgb(COLORREF color, BYTE alpha) {
    return (static_cast<Gdiplus::ARGB>(alpha) << 24) |
           (static_cast<Gdiplus::ARGB>(GetRValue(color)) << 16) |
           (static_cast<Gdiplus::ARGB>(GetGValue(color)) << 8) | GetBValue(color);
}

// The shared text mode flag: while set, text is drawn with TextRenderingHintAntiAlias. Windows
// clear it before every render and set it when they ask for anti-aliased text.
void SetTextAntialias(bool on);
bool TextAntialias();

// Fills `rect` with (color, alpha). Nothing for kNoColor or a null DC.
void FillAlphaRect(HDC hdc, const RECT& rect, COLORREF color, BYTE alpha);

// Draws the whole `text` in `rect` with `font` (null: GDI+ draws nothing), placed by the format
// bits. Nothing for kNoColor, alpha 0 or a null DC.
void DrawLayerText(HDC hdc, const std::wstring& text, const RECT& rect, Gdiplus::GpFont* font,
                   COLORREF color, int format, BYTE alpha);

// Draws `image` over `dest` in nine pieces: the corners outside `center` (in image pixels)
// unscaled, the edges stretched along their long side, the centre stretched both ways.
void DrawNineGrid(HDC hdc, const CImage* image, const RECT& dest, const RECT& center);

// Stretches the whole image over dest's width at the image's own height, at dest's top.
void DrawStretchedStrip(HDC hdc, const CImage* image, const RECT& dest);

// The GDI+ string format the bits describe; the caller deletes it (GdipDeleteStringFormat).
Gdiplus::GpStringFormat* MakeStringFormat(int format);

}  // namespace ui
