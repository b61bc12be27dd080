// The control tree: CLayerControlBase (the state and default behaviour every control shares),
// CLayerControlGroup (a control holding children, with pages) and CLayerControlRootView (the
// group at the top of a window, which tracks the hovered and the captured control and turns the
// window's mouse messages into control events).
#pragma once

#include <windows.h>

#include <gdiplus.h>

#include <map>
#include <string>
#include <vector>

#include "ui/layer/draw.h"
#include "ui/layer/layer_interfaces.h"

class CImage;
class CLayerControlGroup;

class CLayerControlBase : public ILayerControl {
  public:
    explicit CLayerControlBase(int type);
    ~CLayerControlBase() override = default;
    CLayerControlBase(const CLayerControlBase&) = delete;
    CLayerControlBase& operator=(const CLayerControlBase&) = delete;

    // Stores host and owner, the id and the flags, sets the rectangle without redraw, then
    // OnCreate(host). createFlags bit 0: an image control takes the size of its image.
    void Create(HWND host, ILayerWindow* owner, int id, int x, int y, int width, int height,
                int createFlags = 0);
    void Create(HWND host, ILayerWindow* owner, int id, const RECT& rect, int createFlags = 0);

    // Setters without redraw.
    void SetFont(Gdiplus::GpFont* font) { font_ = font; }
    Gdiplus::GpFont* GetFont() const { return font_; }
    void SetTextFormat(int format) { textFormat_ = format; }
    int GetTextFormat() const { return textFormat_; }
    void SetUserData(int data) { userData_ = data; }
    int GetUserData() const { return userData_; }
    ILayerWindow* GetOwner() const { return owner_; }
    HWND GetHostWnd() const { return hostWnd_; }
    int IsHover() const { return hover_; }
    int IsPressed() const { return pressed_; }

    // ILayerControl
    void Release() override;
    int GetID() override { return id_; }
    void SetID(int id) override { id_ = id; }
    int GetPage() override { return page_; }
    void SetPage(int page, int redraw) override;
    int GetTimerID() override { return timerId_; }
    int GetType() override { return type_; }
    int IsVisible() override { return visible_; }
    void SetVisible(int visible, int redraw) override;
    int IsEnabled() override { return enabled_; }
    void SetEnabled(int enabled, int redraw) override;
    void GetWindowRect(RECT* rect) override;
    void GetRect(RECT* rect) override { *rect = rect_; }
    void GetPos(POINT* pos) override { *pos = POINT{rect_.left, rect_.top}; }
    void SetRect(const RECT* rect, int redraw) override;
    void SetRect(int x, int y, int width, int height, int redraw) override;
    int HasTooltip() override { return hasTooltip_; }
    void SetHasTooltip(int has) override { hasTooltip_ = has; }
    void GetTooltip(std::wstring* text) override { *text = tooltip_; }
    void SetTooltip(const std::wstring& text) override { tooltip_ = text; }
    void GetText(std::wstring* text) override { *text = text_; }
    void SetText(const std::wstring& text, int redraw) override;
    COLORREF GetTextColor() override { return textColor_; }
    void SetTextColor(COLORREF color, int redraw) override;
    HCURSOR GetControlCursor() override { return cursor_; }
    void SetControlCursor(HCURSOR cursor) override { cursor_ = cursor; }
    ILayerControl* GetParent() override { return parent_; }
    void SetParent(ILayerControl* parent) override { parent_ = parent; }
    int HitTest(int x, int y) override;
    void Invalidate(const RECT* r) override;
    void MoveTo(int x, int y, int redraw) override;
    void Offset(int dx, int dy, int redraw) override;
    void SetSize(int width, int height, int redraw) override;
    int IsMouseThrough() override { return mouseThrough_; }
    void SetMouseThrough(int through) override { mouseThrough_ = through; }
    int IsClickable() override { return clickable_; }
    void SetClickable(int clickable) override;
    void ClientToWindow(RECT* rect) override;
    void ClientToWindow(POINT* point) override;
    void WindowToClient(RECT* rect) override;
    void WindowToClient(POINT* point) override;
    void OnCreate(HWND) override {}
    void OnDestroy() override {}
    void OnPosChanged(int, int, int, int) override {}
    void OnTimer(UINT) override {}
    void Paint(HDC) override {}
    void OnSetCursor(HWND, UINT, UINT, int*) override {}
    void OnMouseMove(UINT, int, int) override {}
    void OnMouseEnter(UINT, int, int) override {}
    void OnMouseLeave() override {}
    void OnLButtonDown(UINT, int, int, int*) override {}
    void OnLButtonUp(UINT, int, int, int*) override {}
    void OnLButtonDblClk(UINT flags, int x, int y, int* handled) override;
    void OnRButtonDown(UINT, int, int, int*) override {}
    void OnRButtonUp(UINT, int, int, int*) override {}

  protected:
    // Starts or stops this control's timer through its window (its id is the control id).
    int StartControlTimer(UINT elapse);
    void StopControlTimer();
    // Posts WM_COMMAND(id) to the window: a click.
    void PostCommand();
    // Hands a copy of `windowRect` (window coordinates) to the window for a redraw.
    void InvalidateWindowRect(const RECT& windowRect);
    // The caption in rect_ when there is text and a font.
    void DrawCaption(HDC hdc);
    void DrawCaption(HDC hdc, const RECT& rect);

    int type_;
    int id_ = 0;
    int page_ = -1;
    std::wstring tooltip_;
    int hasTooltip_ = 0;
    std::wstring text_;
    HWND hostWnd_ = nullptr;
    RECT rect_ = {};
    int createFlags_ = 0;
    int visible_ = 1;
    int hover_ = 0;
    int pressed_ = 0;
    int enabled_ = 1;
    Gdiplus::GpFont* font_ = nullptr;
    COLORREF textColor_ = 0;
    int textFormat_ = ui::kTextFormatCentered;
    ILayerControl* parent_ = nullptr;
    ILayerWindow* owner_ = nullptr;
    int timerId_ = -1;
    int mouseThrough_ = 1;
    int clickable_ = 0;
    HCURSOR cursor_ = nullptr;
    int userData_ = 0;
};

class CLayerControlGroup : public CLayerControlBase {
  public:
    CLayerControlGroup();
    ~CLayerControlGroup() override;

    // Takes ownership. The first child entered with an id keeps it in GetChild.
    virtual void AddChild(ILayerControl* child, int reserved = 0);
    // Removes every occurrence; with release the child is destroyed and deleted.
    virtual void RemoveChild(ILayerControl* child, int release, int redraw);
    virtual void RemoveChildByID(int id, int release, int redraw);
    virtual void RemoveAll(int redraw);
    virtual ILayerControl* GetChild(int id);
    // The topmost visible child on the shown page under (x, y) in window coordinates, searched
    // into groups; null when none.
    virtual ILayerControl* ChildFromPoint(int x, int y);
    virtual ILayerControl* GetHoverControl() { return nullptr; }
    virtual void SetHoverControl(ILayerControl*) {}
    virtual ILayerControl* GetCaptureControl() { return nullptr; }
    virtual void SetCaptureControl(ILayerControl*) {}
    virtual void InvalidateAll() { Invalidate(nullptr); }
    virtual void Reserved() {}
    // backgroundColor at alpha 254 unless none, then frame 0 of the background image stretched.
    virtual void DrawBackground(HDC hdc);
    // The root view above this control (itself for the root); null when not in a tree.
    virtual CLayerControlGroup* GetRootView();

    void SetBkColor(COLORREF color, int redraw);
    COLORREF GetBkColor() const { return backgroundColor_; }
    void SetBkImage(CImage* image) { backgroundImage_ = image; }
    size_t ChildCount() const { return children_.size(); }
    ILayerControl* ChildAt(size_t index) const { return children_[index]; }
    // The page filter: shown and hit-tested on this group's current page.
    bool IsOnShownPage(ILayerControl* child);

    // ILayerControl
    void SetPage(int page, int redraw) override;
    void OnDestroy() override { RemoveAll(0); }
    void OnPosChanged(int left, int top, int right, int bottom) override;
    void OnTimer(UINT id) override;
    void Paint(HDC hdc) override;

  protected:
    explicit CLayerControlGroup(int type);
    // Clears the root's hover and capture when they are `child` or inside it.
    void ForgetMouseStateOf(ILayerControl* child);

    std::vector<ILayerControl*> children_;
    std::map<int, ILayerControl*> byId_;
    CImage* backgroundImage_ = nullptr;
    COLORREF backgroundColor_ = ui::kNoColor;
};

class CLayerControlRootView : public CLayerControlGroup {
  public:
    CLayerControlRootView();

    ILayerControl* GetHoverControl() override { return hoverControl_; }
    void SetHoverControl(ILayerControl* control) override { hoverControl_ = control; }
    ILayerControl* GetCaptureControl() override { return captureControl_; }
    void SetCaptureControl(ILayerControl* control) override { captureControl_ = control; }
    CLayerControlGroup* GetRootView() override { return this; }

    // Mouse routing; x, y in window coordinates.
    void OnSetCursor(HWND hwnd, UINT hitTest, UINT mouseMsg, int* handled) override;
    void OnMouseMove(UINT flags, int x, int y) override;
    void OnMouseEnter(UINT, int, int) override {}
    void OnMouseLeave() override;
    void OnLButtonDown(UINT flags, int x, int y, int* handled) override;
    void OnLButtonUp(UINT flags, int x, int y, int* handled) override;
    void OnLButtonDblClk(UINT flags, int x, int y, int* handled) override;

  private:
    // Shows the hovered control's tooltip, or none.
    void UpdateTooltipFor(ILayerControl* control);

    ILayerControl* hoverControl_ = nullptr;
    ILayerControl* captureControl_ = nullptr;
};
