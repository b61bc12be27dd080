/*
 * Each helper allocates a control with new, creates it against the owner's window, styles it from
 * skin ids through GetImage and GetFont, adds it to the parent and returns the pointer for further
 * setup. NextControlId hands out ids from one counter shared by the whole process. PlaceOnCorner
 * and CreateFormEdit position and prepare real windows.
 */
#include "ui/screens/screen_controls.h"

#include "ui/layer/draw.h"
#include "ui/layer/skin.h"

namespace ui {
namespace {

// A null owner gives the control a null host window.
HWND HostOf(ILayerWindow* owner) {
    return owner ? owner->GetHWND() : nullptr;
}

}  // namespace

// InterlockedIncrement returns the new value, so subtracting 1 yields the value before the step,
// and the first call returns 0. A fixed id is drawn and thrown away: after 120 the next result is
// 124. Concurrent callers each get a distinct value.
int NextControlId() {
    static LONG next = 0;
    for (;;) {
        int id = static_cast<int>(InterlockedIncrement(&next) - 1);
        bool fixed = (id >= 121 && id <= 123) || (id >= 201 && id <= 209);
        if (!fixed)
            return id;
    }
}

CLayerControlGroup* AddGroup(CLayerControlGroup* parent, ILayerWindow* owner, int id, int x, int y,
                             int width, int height) {
    auto* group = new CLayerControlGroup;
    group->Create(HostOf(owner), owner, id, x, y, width, height);
    parent->AddChild(group);
    return group;
}

CLayerButtonCtrl* AddButton(CLayerControlGroup* parent, ILayerWindow* owner, int id, int x, int y,
                            int width, int height, int imageId) {
    auto* button = new CLayerButtonCtrl;
    button->Create(HostOf(owner), owner, id, x, y, width, height);
    // With imageId 0 no image is set at all.
    if (imageId)
        button->SetImage(GetImage(imageId));
    parent->AddChild(button);
    return button;
}

CLayerButtonCtrl* AddTextButton(CLayerControlGroup* parent, ILayerWindow* owner, int id, int x,
                                int y, int width, int height, int imageId, const wchar_t* text,
                                int format, int fontId, COLORREF color) {
    // Built on AddButton, so the image rule is the same. The caption is set after the button has
    // joined its parent.
    CLayerButtonCtrl* button = AddButton(parent, owner, id, x, y, width, height, imageId);
    button->SetText(text, 0);
    button->SetTextFormat(format);
    button->SetFont(GetFont(fontId));
    button->SetTextColor(color, 0);
    return button;
}

CLayerLabelCtrl* AddLabel(CLayerControlGroup* parent, ILayerWindow* owner, int id, int x, int y,
                          int width, int height, const wchar_t* text, int format, COLORREF color,
                          int fontId) {
    auto* label = new CLayerLabelCtrl;
    label->Create(HostOf(owner), owner, id, x, y, width, height);
    // A null text becomes an empty caption.
    label->SetText(text ? text : L"", 0);
    label->SetTextFormat(format);
    label->SetTextColor(color, 0);
    label->SetFont(GetFont(fontId));
    parent->AddChild(label);
    return label;
}

CLayerCheckboxCtrl* AddCheckbox(CLayerControlGroup* parent, ILayerWindow* owner, int id, int x,
                                int y, int width, int height, int imageId, const wchar_t* text,
                                int fontId, COLORREF color) {
    auto* box = new CLayerCheckboxCtrl;
    box->Create(HostOf(owner), owner, id, x, y, width, height);
    box->SetImage(GetImage(imageId));
    // The font is set only with a caption, but the colour is always set.
    if (text) {
        box->SetText(text, 0);
        box->SetFont(GetFont(fontId));
    }
    box->SetTextColor(color, 0);
    parent->AddChild(box);
    return box;
}

CLayerImageCtrl* AddImage(CLayerControlGroup* parent, ILayerWindow* owner, int id, int x, int y,
                          int width, int height, int imageId) {
    auto* image = new CLayerImageCtrl;
    image->Create(HostOf(owner), owner, id, x, y, width, height);
    image->SetImage(GetImage(imageId), 0);
    parent->AddChild(image);
    return image;
}

void ShowControl(CLayerControlGroup* group, int id, bool visible) {
    // A missing child is ignored. The control's own redraw flag is passed as 1.
    if (ILayerControl* control = group->GetChild(id))
        control->SetVisible(visible ? 1 : 0, 1);
}

void PlaceOnCorner(HWND window, HWND previous, int width, int height) {
    RECT corner = {};
    // Without a previous window the rectangle stays zero, so the window lands at screen position
    // 0, 0.
    if (previous)
        GetWindowRect(previous, &corner);
    SetWindowPos(window, nullptr, corner.left, corner.top, width, height,
                 SWP_NOREDRAW | SWP_NOZORDER);
}

bool CreateFormEdit(CEditEx& edit, HWND parent, const RECT& place, int maxChars) {
    // On failure it returns false and leaves the edit untouched. The font and the limit are still
    // set on the hidden box.
    if (!edit.Create(parent, place, kFormEditId, ES_AUTOHSCROLL))
        return false;
    // The box's hint in the window's own image shows until the user clicks into the box.
    ShowWindow(edit.Hwnd(), SW_HIDE);
    SendMessageW(edit.Hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(GetUiFont()), FALSE);
    SendMessageW(edit.Hwnd(), EM_LIMITTEXT, static_cast<WPARAM>(maxChars), 0);
    return true;
}

}  // namespace ui
