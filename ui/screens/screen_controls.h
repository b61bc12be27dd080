// Building the skinned screens' control trees: one call per control, with the skin ids and the
// colours of the screens. Rectangles are (x, y, width, height) in the parent's coordinates; a
// control made here belongs to `parent`.
#pragma once

#include <windows.h>

#include "ui/layer/draw.h"
#include "ui/layer/edit_ex.h"
#include "ui/layer/layer_controls.h"

namespace ui {

// Skin ids and colours the tip windows and forms share.
inline constexpr int kWideButtonImage = 304;  // the pages' main button
inline constexpr int kCloseButtonImage = 301;
inline constexpr int kMinimizeButtonImage = 302;
inline constexpr int kSmallFont = 1003;
inline constexpr int kButtonFont = 1006;
inline constexpr int kTextFont = 1010;
inline constexpr COLORREF kWhite = 0xFFFFFF;
inline constexpr COLORREF kTextGrey = 0x888888;
inline constexpr COLORREF kErrorRed = 0x0000FF;  // COLORREF: pure red
// The caption format of the tip windows' and the forms' text buttons: centred across and down.
inline constexpr int kButtonCaptionFormat = kTextHCenter | kTextVCenter;

// The next id of the process-wide counter for controls that need no fixed id (starts at 0). The
// counter steps over the fixed ids of the tip windows and their forms (121 to 123, 201 to 209),
// so that a decorative button never reports a command that means something.
int NextControlId();

CLayerControlGroup* AddGroup(CLayerControlGroup* parent, ILayerWindow* owner, int id, int x, int y,
                             int width, int height);
// imageId 0: a button without an image (a clickable box).
CLayerButtonCtrl* AddButton(CLayerControlGroup* parent, ILayerWindow* owner, int id, int x, int y,
                            int width, int height, int imageId);
// A button with a caption: `format` text format, `fontId` and `color` for the caption.
CLayerButtonCtrl* AddTextButton(CLayerControlGroup* parent, ILayerWindow* owner, int id, int x,
                                int y, int width, int height, int imageId, const wchar_t* text,
                                int format, int fontId, COLORREF color);
CLayerLabelCtrl* AddLabel(CLayerControlGroup* parent, ILayerWindow* owner, int id, int x, int y,
                          int width, int height, const wchar_t* text, int format, COLORREF color,
                          int fontId);
// A checkbox (or option card) drawn from an 8-frame strip, with an optional caption (`text` null:
// none) in `fontId` and `color`.
CLayerCheckboxCtrl* AddCheckbox(CLayerControlGroup* parent, ILayerWindow* owner, int id, int x,
                                int y, int width, int height, int imageId, const wchar_t* text,
                                int fontId, COLORREF color);
// The picture unscaled and centred in the rectangle.
CLayerImageCtrl* AddImage(CLayerControlGroup* parent, ILayerWindow* owner, int id, int x, int y,
                          int width, int height, int imageId);

// Shows or hides the child `id` of `group`; nothing when there is none.
void ShowControl(CLayerControlGroup* group, int id, bool visible);

// Moves `window` onto the top-left corner of `previous` (the screen that opened it; the corner of
// the desktop without one) at width x height, without drawing or changing the Z order.
void PlaceOnCorner(HWND window, HWND previous, int width, int height);

// One of the forms' text boxes: a hidden single-line hint edit (child, clip siblings and
// children, horizontal scrolling) over `place` (left, top, right, bottom) with id 2000, the
// user-interface font and at most `maxChars` characters. False when it could not be made.
inline constexpr int kFormEditId = 2000;
bool CreateFormEdit(CEditEx& edit, HWND parent, const RECT& place, int maxChars);

}  // namespace ui
