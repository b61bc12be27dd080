/*
 * Implements the concrete controls on top of CLayerControlBase. The button turns mouse events into
 * hover and pressed flags and picks its strip frame from them. The checkbox reuses that state and
 * adds a checked offset. Label and image report a release only when clickable, and the progress
 * bar derives a width from its position and range. Most setters return early when the value is
 * unchanged and otherwise call Invalidate, so the change is drawn later through Paint.
 */
#include "ui/layer/layer_controls.h"

#include <algorithm>

#include "ui/layer/image.h"

// ---- CLayerButtonCtrl ----

CLayerButtonCtrl::CLayerButtonCtrl() : CLayerButtonCtrl(kLayerButton) {}

CLayerButtonCtrl::CLayerButtonCtrl(int type) : CLayerControlBase(type) {
    mouseThrough_ = 0;  // a press on a button never drags the window
}

int CLayerButtonCtrl::GetStateIndex() {
    if (!enabled_)
        return kStateDisabled;
    if (pressed_)
        return kStatePressed;
    if (hover_)
        return kStateHover;
    return kStateNormal;
}

void CLayerButtonCtrl::Paint(HDC hdc) {
    // The state frame fills the whole control rectangle; without an image only the caption is
    // drawn.
    if (image_)
        image_->DrawFrame(hdc, rect_.left, rect_.top, rect_.right - rect_.left,
                          rect_.bottom - rect_.top, GetStateIndex());
    DrawCaption(hdc);
}

// Only the first move sets hover and redraws, so further moves inside the control cost nothing.
void CLayerButtonCtrl::OnMouseMove(UINT, int, int) {
    if (hover_)
        return;
    hover_ = 1;
    Invalidate(nullptr);
}

// Entering counts as a move, so hover is set by whichever event arrives first.
void CLayerButtonCtrl::OnMouseEnter(UINT flags, int x, int y) {
    OnMouseMove(flags, x, y);
}

void CLayerButtonCtrl::OnMouseLeave() {
    if (!hover_)
        return;
    hover_ = 0;
    Invalidate(nullptr);
}

void CLayerButtonCtrl::OnLButtonDown(UINT, int, int, int*) {
    if (pressed_)
        return;
    pressed_ = 1;
    Invalidate(nullptr);
}

void CLayerButtonCtrl::OnLButtonUp(UINT, int, int, int*) {
    // The pressed flag is cleared before the enabled check, so pressed_ never outlives the
    // release, even on a disabled button.
    if (pressed_) {
        pressed_ = 0;
        Invalidate(nullptr);
    }
    // A button disabled while it was held reports nothing.
    if (enabled_)
        PostCommand();
}

// ---- CLayerCheckboxCtrl ----

CLayerCheckboxCtrl::CLayerCheckboxCtrl() : CLayerButtonCtrl(kLayerCheckbox) {
    textFormat_ = ui::kTextFormatLeft;
}

void CLayerCheckboxCtrl::SetCheck(int checked, int redraw) {
    if (checked_ == checked)
        return;
    checked_ = checked;
    if (redraw)
        Invalidate(nullptr);
}

void CLayerCheckboxCtrl::Paint(HDC hdc) {
    RECT caption = rect_;
    if (image_ && image_->IsValid()) {
        int frameWidth = image_->GetFrameWidth();
        int frameHeight = image_->GetSize().cy;
        // The frame is centred vertically: a 30-pixel control and a 16-pixel frame give a top 7
        // pixels down.
        int top = rect_.top + ((rect_.bottom - rect_.top) - frameHeight) / 2;
        image_->DrawFrame(hdc, rect_.left, top, frameWidth, frameHeight,
                          GetStateIndex() + (checked_ ? 4 : 0));
        caption.left += frameWidth + 5;
    }
    DrawCaption(hdc, caption);
}

void CLayerCheckboxCtrl::OnLButtonUp(UINT, int, int, int*) {
    // A disabled checkbox ignores the release and keeps its check.
    if (!enabled_)
        return;
    if (pressed_) {
        pressed_ = 0;
        Invalidate(nullptr);
    }
    // GetCheck already returns the new value by the time the posted command is handled.
    checked_ = !checked_;
    Invalidate(nullptr);
    PostCommand();
}

// ---- CLayerLabelCtrl ----

CLayerLabelCtrl::CLayerLabelCtrl() : CLayerControlBase(kLayerLabel) {
    textFormat_ = ui::kTextFormatLeft;
}

void CLayerLabelCtrl::Paint(HDC hdc) {
    DrawCaption(hdc);
}

void CLayerLabelCtrl::OnLButtonUp(UINT, int, int, int*) {
    if (clickable_)
        PostCommand();
}

// ---- CLayerImageCtrl ----

CLayerImageCtrl::CLayerImageCtrl() : CLayerControlBase(kLayerImage) {}

void CLayerImageCtrl::SetImage(CImage* image, int redraw) {
    if (image_ == image)
        return;
    image_ = image;
    // Resizing uses the image's full size; a null or invalid image leaves the size as it was.
    if ((createFlags_ & 1) && image && image->IsValid()) {
        SIZE size = image->GetSize();
        SetSize(size.cx, size.cy, redraw);
    }
    if (redraw)
        Invalidate(nullptr);
}

void CLayerImageCtrl::SetDrawNineGrid(const RECT* center) {
    drawMode_ = 1;
    nineGridRect_ = center ? *center : RECT{};
}

void CLayerImageCtrl::Paint(HDC hdc) {
    if (image_ && image_->IsValid()) {
        if (drawMode_ == 1) {
            ui::DrawNineGrid(hdc, image_, rect_, nineGridRect_);
        } else {
            SIZE size = image_->GetSize();
            // The image is centred without scaling: a 100-pixel-wide control and a 60-pixel image
            // put it 20 pixels in; a larger image overflows equally on both sides.
            int x = rect_.left + ((rect_.right - rect_.left) - size.cx) / 2;
            int y = rect_.top + ((rect_.bottom - rect_.top) - size.cy) / 2;
            image_->DrawPart(hdc, x, y, size.cx, size.cy, 0, 0, size.cx, size.cy);
        }
    }
    DrawCaption(hdc);
}

void CLayerImageCtrl::OnLButtonUp(UINT, int, int, int*) {
    if (clickable_)
        PostCommand();
}

// ---- CLayerProgress ----

CLayerProgress::CLayerProgress() : CLayerControlBase(kLayerProgress) {}

void CLayerProgress::SetPos(uint64_t pos, int redraw) {
    // exchange stores the new value and returns the old one in one step, so a repeated position
    // from any thread skips the redraw.
    if (pos_.exchange(pos) == pos)
        return;
    if (redraw)
        Invalidate(nullptr);
}

void CLayerProgress::SetRange(uint64_t range, int redraw) {
    if (range_ == range)
        return;
    range_ = range;
    if (redraw)
        Invalidate(nullptr);
}

int CLayerProgress::BarWidth() const {
    if (range_ == 0)
        return 0;
    // A position beyond the range draws a full bar.
    uint64_t position = std::min(pos_.load(), range_);
    if (position == 0)
        return 0;
    // Any progress at all shows at least 1 % of the bar.
    double fraction = std::max(static_cast<double>(position) / static_cast<double>(range_), 0.01);
    return static_cast<int>((rect_.right - rect_.left) * fraction);
}

void CLayerProgress::Paint(HDC hdc) {
    // The background covers the whole control and the bar only its left BarWidth pixels; a missing
    // image leaves its part undrawn.
    if (bkImage_)
        ui::DrawStretchedStrip(hdc, bkImage_, rect_);
    int width = BarWidth();
    if (width > 0 && barImage_)
        ui::DrawStretchedStrip(hdc, barImage_,
                               RECT{rect_.left, rect_.top, rect_.left + width, rect_.bottom});
}
