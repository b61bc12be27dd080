#include "ui/screens/screen_controls.h"

#include "ui/layer/skin.h"

namespace ui {

namespace {

template <class Control>
Control* Add(const ControlSite& site, int id, const Box& box) {
    auto* control = new Control;
    control->Create(site.window->Hwnd(), site.window, id, box.x, box.y, box.width, box.height);
    site.parent->AddChild(control);
    return control;
}

template <class Control>
void SetCaption(Control* control, const wchar_t* text, int font, COLORREF color) {
    if (text)
        control->SetText(text, 0);
    if (font)
        control->SetFont(GetFont(font));
    control->SetTextColor(color, 0);
}

}  // namespace

CLayerImageCtrl* AddImage(const ControlSite& site, int id, const Box& box, int image) {
    auto* control = Add<CLayerImageCtrl>(site, id, box);
    control->SetImage(GetImage(image), 0);
    return control;
}

CLayerLabelCtrl* AddLabel(const ControlSite& site, int id, const Box& box, const wchar_t* text,
                          int font, COLORREF color, int format) {
    auto* control = Add<CLayerLabelCtrl>(site, id, box);
    SetCaption(control, text, font, color);
    control->SetTextFormat(format);
    return control;
}

CLayerButtonCtrl* AddButton(const ControlSite& site, int id, const Box& box, const wchar_t* text,
                            int image, int font, COLORREF color) {
    auto* control = Add<CLayerButtonCtrl>(site, id, box);
    if (image)
        control->SetImage(GetImage(image));
    SetCaption(control, text, font, color);
    return control;
}

CLayerCheckboxCtrl* AddCheckbox(const ControlSite& site, int id, const Box& box,
                                const wchar_t* text, int image, int font, COLORREF color) {
    auto* control = Add<CLayerCheckboxCtrl>(site, id, box);
    control->SetImage(GetImage(image));
    SetCaption(control, text, font, color);
    return control;
}

CLayerControlGroup* AddGroup(const ControlSite& site, int id, const Box& box) {
    return Add<CLayerControlGroup>(site, id, box);
}

void ShowControl(LayerWindowCore& window, int id, bool visible) {
    if (ILayerControl* control = window.GetRootView()->GetChild(id))
        control->SetVisible(visible ? 1 : 0, 1);
}

}  // namespace ui
