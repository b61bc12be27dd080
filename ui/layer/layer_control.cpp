/*
 * Implements the control tree. Each control keeps rect_ in its parent's coordinates and reaches
 * window coordinates by adding the window origin of every ancestor; redraw requests go to the
 * owning window as window-coordinate rectangles. A group owns its children in a vector that sets
 * paint order (first added, painted first) and reverse hit order, with an id map for lookup. The
 * root view turns window mouse messages into control events by tracking one hovered and one
 * captured control, and groups clear those pointers before removing or destroying controls so they
 * never point at deleted children.
 */
#include "ui/layer/layer_control.h"

#include <algorithm>

#include "ui/layer/image.h"

// ---- CLayerControlBase ----

CLayerControlBase::CLayerControlBase(int type) : type_(type) {}

void CLayerControlBase::Create(HWND host, ILayerWindow* owner, int id, int x, int y, int width,
                               int height, int createFlags) {
    // Width and height become right and bottom: (10, 20, 30, 40) gives {10, 20, 40, 60}.
    RECT rect = {x, y, x + width, y + height};
    Create(host, owner, id, rect, createFlags);
}

void CLayerControlBase::Create(HWND host, ILayerWindow* owner, int id, const RECT& rect,
                               int createFlags) {
    hostWnd_ = host;
    owner_ = owner;
    SetID(id);
    createFlags_ = createFlags;
    // Host and owner are stored first so OnPosChanged and OnCreate can use them. A rectangle equal
    // to the current one, such as all zeros on a new control, makes SetRect return before
    // OnPosChanged.
    SetRect(&rect, 0);
    OnCreate(host);
}

void CLayerControlBase::Release() {
    // The object is deleted; no pointer to it may be used afterwards.
    delete this;
}

void CLayerControlBase::SetPage(int page, int) {
    // The base stores the page without redrawing; the group override redraws.
    page_ = page;
}

void CLayerControlBase::SetVisible(int visible, int redraw) {
    // Setting the current value does nothing, including no redraw.
    if (visible_ == visible)
        return;
    visible_ = visible;
    if (redraw)
        Invalidate(nullptr);
}

void CLayerControlBase::SetEnabled(int enabled, int redraw) {
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    if (redraw)
        Invalidate(nullptr);
}

void CLayerControlBase::GetWindowRect(RECT* rect) {
    *rect = rect_;
    // The conversion walks up the parents: a child at {5, 5, 15, 15} inside a group whose window
    // rect starts at (100, 50) yields {105, 55, 115, 65}.
    ClientToWindow(rect);
}

void CLayerControlBase::SetRect(const RECT* rect, int redraw) {
    if (EqualRect(rect, &rect_))
        return;
    RECT oldPlace, newPlace, both;
    GetWindowRect(&oldPlace);
    rect_ = *rect;
    GetWindowRect(&newPlace);
    // The union covers the old spot, which must be cleared, and the new one, which must be drawn.
    UnionRect(&both, &oldPlace, &newPlace);
    OnPosChanged(rect->left, rect->top, rect->right, rect->bottom);
    if (redraw)
        InvalidateWindowRect(both);
}

void CLayerControlBase::SetRect(int x, int y, int width, int height, int redraw) {
    RECT rect = {x, y, x + width, y + height};
    SetRect(&rect, redraw);
}

void CLayerControlBase::SetText(const std::wstring& text, int redraw) {
    if (text_ == text)
        return;
    text_ = text;
    if (redraw)
        Invalidate(nullptr);
}

void CLayerControlBase::SetTextColor(COLORREF color, int redraw) {
    if (textColor_ == color)
        return;
    textColor_ = color;
    if (redraw)
        Invalidate(nullptr);
}

int CLayerControlBase::HitTest(int x, int y) {
    RECT rect;
    GetWindowRect(&rect);
    // Inside the window-coordinate rectangle, right and bottom edges excluded, gives 1; otherwise
    // 0.
    return PtInRect(&rect, POINT{x, y}) ? 1 : 0;
}

void CLayerControlBase::Invalidate(const RECT* r) {
    RECT rect;
    // A given rectangle is in the same coordinates as rect_; null invalidates the whole control.
    if (r) {
        rect = *r;
        ClientToWindow(&rect);
    } else {
        GetWindowRect(&rect);
    }
    InvalidateWindowRect(rect);
}

void CLayerControlBase::InvalidateWindowRect(const RECT& windowRect) {
    // Before Create there is no window to invalidate, so nothing happens.
    if (!owner_)
        return;
    owner_->InvalidateLayer(new RECT(windowRect), 0);  // the window owns the copy
}

void CLayerControlBase::MoveTo(int x, int y, int redraw) {
    SetRect(x, y, rect_.right - rect_.left, rect_.bottom - rect_.top, redraw);
}

void CLayerControlBase::Offset(int dx, int dy, int redraw) {
    MoveTo(rect_.left + dx, rect_.top + dy, redraw);
}

void CLayerControlBase::SetSize(int width, int height, int redraw) {
    // -1 keeps the current dimension: SetSize(-1, 30) on a 100 × 20 control gives 100 × 30 at the
    // same position.
    if (width == -1)
        width = rect_.right - rect_.left;
    if (height == -1)
        height = rect_.bottom - rect_.top;
    SetRect(rect_.left, rect_.top, width, height, redraw);
}

void CLayerControlBase::SetClickable(int clickable) {
    clickable_ = clickable;
    // A clickable control stops mouse-through; SetMouseThrough can still change either later.
    mouseThrough_ = clickable ? 0 : 1;
}

void CLayerControlBase::ClientToWindow(RECT* rect) {
    // Without a parent the coordinates are already window coordinates.
    if (!parent_)
        return;
    RECT parentRect;
    parent_->GetWindowRect(&parentRect);
    OffsetRect(rect, parentRect.left, parentRect.top);
}

void CLayerControlBase::ClientToWindow(POINT* point) {
    if (!parent_)
        return;
    RECT parentRect;
    parent_->GetWindowRect(&parentRect);
    point->x += parentRect.left;
    point->y += parentRect.top;
}

void CLayerControlBase::WindowToClient(RECT* rect) {
    if (!parent_)
        return;
    RECT parentRect;
    parent_->GetWindowRect(&parentRect);
    OffsetRect(rect, -parentRect.left, -parentRect.top);
}

void CLayerControlBase::WindowToClient(POINT* point) {
    if (!parent_)
        return;
    RECT parentRect;
    parent_->GetWindowRect(&parentRect);
    point->x -= parentRect.left;
    point->y -= parentRect.top;
}

void CLayerControlBase::OnLButtonDblClk(UINT flags, int x, int y, int* handled) {
    // By default a double click acts as a second button press.
    OnLButtonDown(flags, x, y, handled);
}

int CLayerControlBase::StartControlTimer(UINT elapse) {
    // The timer id is the control id, and timerId_ is set only when the window accepts it; the
    // group's OnTimer matches on that id.
    if (!owner_ || !owner_->SetLayerTimer(static_cast<UINT>(id_), elapse))
        return 0;
    timerId_ = id_;
    return 1;
}

void CLayerControlBase::StopControlTimer() {
    // -1 means no timer, so stopping twice is harmless.
    if (timerId_ == -1)
        return;
    if (owner_)
        owner_->KillLayerTimer(static_cast<UINT>(timerId_));
    timerId_ = -1;
}

void CLayerControlBase::PostCommand() {
    if (owner_)
        owner_->PostLayerMessage(WM_COMMAND, MAKEWPARAM(id_, 0), 0, this);
}

void CLayerControlBase::DrawCaption(HDC hdc) {
    DrawCaption(hdc, rect_);
}

void CLayerControlBase::DrawCaption(HDC hdc, const RECT& rect) {
    // No text or no font draws nothing.
    if (text_.empty() || !font_)
        return;
    ui::DrawLayerText(hdc, text_, rect, font_, textColor_, textFormat_, ui::kDrawAlpha);
}

// ---- CLayerControlGroup ----

namespace {

// Each control once, in first-seen order: a child added twice is released once.
std::vector<ILayerControl*> Distinct(const std::vector<ILayerControl*>& controls) {
    std::vector<ILayerControl*> distinct;
    for (ILayerControl* control : controls) {
        // A linear search per element; first-seen order is kept.
        if (std::find(distinct.begin(), distinct.end(), control) == distinct.end())
            distinct.push_back(control);
    }
    return distinct;
}

// `control` is `ancestor` or lies inside it.
bool IsSameOrInside(ILayerControl* control, ILayerControl* ancestor) {
    // Walks the parent chain upward; a null control never matches.
    for (ILayerControl* walk = control; walk; walk = walk->GetParent()) {
        if (walk == ancestor)
            return true;
    }
    return false;
}

void Destroy(ILayerControl* control) {
    // OnDestroy runs before the delete, so a group first destroys its own children.
    control->OnDestroy();
    control->Release();
}

}  // namespace

CLayerControlGroup::CLayerControlGroup() : CLayerControlGroup(kLayerGroup) {}

CLayerControlGroup::CLayerControlGroup(int type) : CLayerControlBase(type) {}

CLayerControlGroup::~CLayerControlGroup() {
    // The members are emptied before any child is destroyed, and a child listed twice is destroyed
    // once.
    std::vector<ILayerControl*> children = Distinct(children_);
    children_.clear();
    byId_.clear();
    for (ILayerControl* child : children)
        Destroy(child);
}

void CLayerControlGroup::AddChild(ILayerControl* child, int) {
    if (!child)
        return;
    // Parent is set before storing so the child's coordinates resolve through this group. The
    // second argument is ignored.
    child->SetParent(this);
    children_.push_back(child);
    byId_.emplace(child->GetID(), child);  // an id already there keeps its first control
}

void CLayerControlGroup::RemoveChild(ILayerControl* child, int release, int redraw) {
    // Only a child of this group is removed or released.
    if (!child || std::find(children_.begin(), children_.end(), child) == children_.end())
        return;  // never release what this group does not own
    // Hover and capture are dropped before removal so the root never keeps a pointer into a
    // released subtree.
    ForgetMouseStateOf(child);
    children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
    auto entry = byId_.find(child->GetID());
    // The map is fixed only if it points at this child: with A and B both id 7 and A mapped,
    // removing A maps B.
    if (entry != byId_.end() && entry->second == child) {
        byId_.erase(entry);
        // Another child with the same id takes its place.
        for (ILayerControl* other : children_) {
            if (other->GetID() == child->GetID()) {
                byId_.emplace(other->GetID(), other);
                break;
            }
        }
    }
    if (release)
        Destroy(child);
    if (redraw)
        Invalidate(nullptr);
}

void CLayerControlGroup::RemoveChildByID(int id, int release, int redraw) {
    // Lookup goes through the id map, so only the control mapped to the id is removed.
    if (ILayerControl* child = GetChild(id))
        RemoveChild(child, release, redraw);
}

void CLayerControlGroup::RemoveAll(int redraw) {
    // The root's hover and capture are cleared entirely, not only those inside this group.
    if (CLayerControlGroup* root = GetRootView()) {
        root->SetHoverControl(nullptr);
        root->SetCaptureControl(nullptr);
    }
    std::vector<ILayerControl*> children = Distinct(children_);
    children_.clear();
    byId_.clear();
    for (ILayerControl* child : children)
        Destroy(child);
    if (redraw)
        Invalidate(nullptr);
}

ILayerControl* CLayerControlGroup::GetChild(int id) {
    auto found = byId_.find(id);
    return found == byId_.end() ? nullptr : found->second;
}

bool CLayerControlGroup::IsOnShownPage(ILayerControl* child) {
    int page = child->GetPage();
    // -1 on either side matches every page: in a group on page 2, children on 2 or -1 show and a
    // child on 1 does not.
    return page_ == -1 || page == -1 || page == page_;
}

ILayerControl* CLayerControlGroup::ChildFromPoint(int x, int y) {
    // Searched from last to first, so the child painted on top is hit first.
    for (auto walk = children_.rbegin(); walk != children_.rend(); ++walk) {
        ILayerControl* child = *walk;
        if (!IsOnShownPage(child) || !child->IsVisible() || !child->HitTest(x, y))
            continue;
        if (child->GetType() == kLayerGroup) {
            // A hit group answers with its own search and is never returned itself; if nothing
            // inside it is under the point the result is null and siblings beneath are not tried.
            if (auto* group = dynamic_cast<CLayerControlGroup*>(child))
                return group->ChildFromPoint(x, y);
        }
        return child;
    }
    return nullptr;
}

void CLayerControlGroup::DrawBackground(HDC hdc) {
    // kNoColor skips the fill; the image then stretches frame 0 over rect_.
    if (backgroundColor_ != ui::kNoColor)
        ui::FillAlphaRect(hdc, rect_, backgroundColor_, ui::kDrawAlpha);
    if (backgroundImage_)
        backgroundImage_->DrawFrame(hdc, rect_.left, rect_.top, rect_.right - rect_.left,
                                    rect_.bottom - rect_.top, 0);
}

CLayerControlGroup* CLayerControlGroup::GetRootView() {
    // The search includes this control and stops at the first root view above.
    for (ILayerControl* walk = this; walk; walk = walk->GetParent()) {
        if (walk->GetType() == kLayerRootView)
            return dynamic_cast<CLayerControlGroup*>(walk);
    }
    return nullptr;
}

void CLayerControlGroup::SetBkColor(COLORREF color, int redraw) {
    if (backgroundColor_ == color)
        return;
    backgroundColor_ = color;
    if (redraw)
        Invalidate(nullptr);
}

void CLayerControlGroup::SetPage(int page, int redraw) {
    // Unlike the base, the page is stored and redrawn even when unchanged.
    page_ = page;
    if (redraw)
        Invalidate(nullptr);
}

void CLayerControlGroup::OnPosChanged(int left, int top, int right, int bottom) {
    rect_ = RECT{left, top, right, bottom};
}

void CLayerControlGroup::OnTimer(UINT id) {
    for (auto walk = children_.rbegin(); walk != children_.rend(); ++walk) {
        ILayerControl* child = *walk;
        if (!IsOnShownPage(child) || !child->IsVisible())
            continue;
        // A group passes every id down; another child gets only its own timer. Hidden or off-page
        // children get none.
        if (child->GetType() == kLayerGroup || child->GetTimerID() == static_cast<int>(id))
            child->OnTimer(id);
    }
}

void CLayerControlGroup::Paint(HDC hdc) {
    if (!visible_)
        return;
    // The background uses rect_ in the parent's coordinates, before the origin moves.
    DrawBackground(hdc);
    if (children_.empty())
        return;
    // Children draw in this group's coordinates.
    POINT origin;
    // Moving the origin by the group's left and top puts a child at left 5 inside a group at left
    // 100 at device x 105.
    OffsetViewportOrgEx(hdc, rect_.left, rect_.top, &origin);
    bool outline = owner_ && owner_->GetShowFrames();
    for (ILayerControl* child : children_) {
        if (!IsOnShownPage(child) || !child->IsVisible())
            continue;
        RECT childRect;
        child->GetRect(&childRect);
        // Children outside the clip are skipped; SaveDC and RestoreDC undo any DC change a child
        // makes.
        if (RectVisible(hdc, &childRect)) {
            int saved = SaveDC(hdc);
            child->Paint(hdc);
            RestoreDC(hdc, saved);
        }
        if (outline)
            DrawFocusRect(hdc, &childRect);
    }
    // The caller's origin is restored exactly.
    SetViewportOrgEx(hdc, origin.x, origin.y, nullptr);
}

void CLayerControlGroup::ForgetMouseStateOf(ILayerControl* child) {
    CLayerControlGroup* root = GetRootView();
    if (!root)
        return;
    // Clears hover or capture when it is the removed child or lies inside it.
    if (IsSameOrInside(root->GetHoverControl(), child))
        root->SetHoverControl(nullptr);
    if (IsSameOrInside(root->GetCaptureControl(), child))
        root->SetCaptureControl(nullptr);
}

// ---- CLayerControlRootView ----

CLayerControlRootView::CLayerControlRootView() : CLayerControlGroup(kLayerRootView) {}

void CLayerControlRootView::UpdateTooltipFor(ILayerControl* control) {
    if (!owner_)
        return;
    if (control && control->HasTooltip()) {
        std::wstring text;
        control->GetTooltip(&text);
        // A tooltip flag with empty text reports nothing shown.
        owner_->UpdateTooltip(text.empty() ? 0 : 1, text);
    } else {
        owner_->UpdateTooltip(0, std::wstring());
    }
}

void CLayerControlRootView::OnMouseMove(UINT flags, int x, int y) {
    ILayerControl* control = ChildFromPoint(x, y);
    // On a change the old control gets a leave and the new one an enter with the point moved into
    // its parent's coordinates; moving onto empty space leaves hover null.
    if (control != hoverControl_) {
        if (hoverControl_) {
            hoverControl_->OnMouseLeave();
            UpdateTooltipFor(nullptr);
        }
        if (control) {
            POINT point = {x, y};
            control->WindowToClient(&point);
            control->OnMouseEnter(flags, point.x, point.y);
            UpdateTooltipFor(control);
        }
        hoverControl_ = control;
    } else if (control) {
        POINT point = {x, y};
        control->WindowToClient(&point);
        // Moving within the same control sends a move and refreshes its tooltip.
        control->OnMouseMove(flags, point.x, point.y);
        UpdateTooltipFor(control);
    }
}

void CLayerControlRootView::OnMouseLeave() {
    if (hoverControl_)
        hoverControl_->OnMouseLeave();
    // A captured control other than the hovered one also gets a leave; both pointers are then
    // cleared.
    if (captureControl_ && captureControl_ != hoverControl_)
        captureControl_->OnMouseLeave();
    hoverControl_ = nullptr;
    captureControl_ = nullptr;
    UpdateTooltipFor(nullptr);
}

void CLayerControlRootView::OnLButtonDown(UINT flags, int x, int y, int* handled) {
    ILayerControl* control = ChildFromPoint(x, y);
    // Capture changes only when the hit control is enabled; otherwise an earlier capture stays.
    if (control && control->IsEnabled()) {
        POINT point = {x, y};
        control->WindowToClient(&point);
        control->OnLButtonDown(flags, point.x, point.y, handled);
        captureControl_ = control;
    }
    // Without a capture, or when it lets the mouse through, the click is reported unhandled.
    if (!captureControl_ || captureControl_->IsMouseThrough())
        *handled = 0;
}

void CLayerControlRootView::OnLButtonDblClk(UINT flags, int x, int y, int* handled) {
    ILayerControl* control = ChildFromPoint(x, y);
    // Same rules as a single press.
    if (control && control->IsEnabled()) {
        POINT point = {x, y};
        control->WindowToClient(&point);
        control->OnLButtonDblClk(flags, point.x, point.y, handled);
        captureControl_ = control;
    }
    if (!captureControl_ || captureControl_->IsMouseThrough())
        *handled = 0;
}

void CLayerControlRootView::OnLButtonUp(UINT flags, int x, int y, int* handled) {
    ILayerControl* control = captureControl_;
    if (!control)
        return;
    // The release goes to the captured control wherever the pointer is, and capture is cleared
    // before that call.
    captureControl_ = nullptr;
    POINT point = {x, y};
    control->WindowToClient(&point);
    control->OnLButtonUp(flags, point.x, point.y, handled);
}

void CLayerControlRootView::OnSetCursor(HWND, UINT, UINT, int* handled) {
    // The hovered control's cursor applies only when it has one; otherwise the window's default
    // handling is left to run.
    if (hoverControl_ && hoverControl_->GetControlCursor()) {
        SetCursor(hoverControl_->GetControlCursor());
        *handled = 1;
    } else {
        *handled = 0;
    }
}
