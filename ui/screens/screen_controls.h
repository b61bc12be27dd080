// Building a screen's control tree: each helper creates one control in `parent` at a box in the
// parent's coordinates, sets its content and hands it to the parent, which owns it from then on.
#pragma once

#include <windows.h>

#include "ui/layer/layer_controls.h"
#include "ui/layer/layer_window.h"

namespace ui {

// x, y, width, height in the parent's coordinates.
struct Box {
    int x, y, width, height;
};

// Where a screen's controls go and where their clicks are sent.
struct ControlSite {
    CLayerControlGroup* parent;
    LayerWindowCore* window;
};

CLayerImageCtrl* AddImage(const ControlSite& site, int id, const Box& box, int image);
// A label with the skin font `font` (0: none).
CLayerLabelCtrl* AddLabel(const ControlSite& site, int id, const Box& box, const wchar_t* text,
                          int font, COLORREF color, int format);
// A button; `image` 0 draws none.
CLayerButtonCtrl* AddButton(const ControlSite& site, int id, const Box& box, const wchar_t* text,
                            int image, int font, COLORREF color);
CLayerCheckboxCtrl* AddCheckbox(const ControlSite& site, int id, const Box& box,
                                const wchar_t* text, int image, int font, COLORREF color);
CLayerControlGroup* AddGroup(const ControlSite& site, int id, const Box& box);

// Shows or hides the control `id` of the window's tree; nothing when there is none.
void ShowControl(LayerWindowCore& window, int id, bool visible);

}  // namespace ui
