// The two interfaces that join a window and the window-less controls drawn in it: ILayerControl,
// what every control is, and ILayerWindow, the controls' view of their window.
#pragma once

#include <windows.h>

#include <gdiplus.h>

#include <string>

class ILayerControl;

// Posted by InvalidateLayer: wParam 0, lParam a heap RECT* (window coordinates) whose ownership
// passes to the window, or 0 for the whole client area.
constexpr UINT WM_LAYER_REDRAW = 0x3400;

// Control type codes (GetType).
enum LayerControlType : int {
    kLayerRootView = 1,
    kLayerButton = 2,
    kLayerImage = 3,
    kLayerLabel = 4,
    kLayerProgress = 7,
    kLayerGroup = 11,
    kLayerCheckbox = 18,
};

class ILayerWindow {
  public:
    // The debug switch that outlines every control with DrawFocusRect.
    virtual int GetShowFrames() = 0;
    virtual void SetShowFrames(int show) = 0;
    virtual HWND GetHWND() = 0;
    // show 0: remove the tool and forget the text; show 1: register `text` unless it is the
    // text registered already.
    virtual void UpdateTooltip(int show, const std::wstring& text) = 0;
    // 1 when the timer runs (a running timer of the same id is kept with its first period);
    // 0 when it could not be started.
    virtual int SetLayerTimer(UINT id, UINT elapse) = 0;
    // 1 when the timer was one of this window's and is stopped now, else 0.
    virtual int KillLayerTimer(UINT id) = 0;
    // PostMessageW / SendMessageW to the window; the sender is only informative.
    virtual BOOL PostLayerMessage(UINT msg, WPARAM wParam, LPARAM lParam,
                                  ILayerControl* sender) = 0;
    virtual LRESULT SendLayerMessage(UINT msg, WPARAM wParam, LPARAM lParam,
                                     ILayerControl* sender) = 0;
    // Asks for a redraw of `rect` (a `new RECT` in window coordinates, owned by the window from
    // here on; null: everything); redrawBackground also redraws the cached background first.
    virtual BOOL InvalidateLayer(RECT* rect, int redrawBackground) = 0;

  protected:
    ~ILayerWindow() = default;
};

// A window-less control. x, y are in the parent's coordinates unless said otherwise; `redraw`
// arguments ask for an invalidation of what changed.
class ILayerControl {
  public:
    virtual void Release() = 0;  // destroys and deletes the control
    virtual int GetID() = 0;
    virtual void SetID(int id) = 0;
    virtual int GetPage() = 0;
    virtual void SetPage(int page, int redraw) = 0;
    virtual int GetTimerID() = 0;
    virtual int GetType() = 0;
    virtual int IsVisible() = 0;
    virtual void SetVisible(int visible, int redraw) = 0;
    virtual int IsEnabled() = 0;
    virtual void SetEnabled(int enabled, int redraw) = 0;
    virtual void GetWindowRect(RECT* rect) = 0;  // in window coordinates
    virtual void GetRect(RECT* rect) = 0;        // in the parent's coordinates
    virtual void GetPos(POINT* pos) = 0;
    virtual void SetRect(const RECT* rect, int redraw) = 0;
    virtual void SetRect(int x, int y, int width, int height, int redraw) = 0;
    virtual int HasTooltip() = 0;
    virtual void SetHasTooltip(int has) = 0;
    virtual void GetTooltip(std::wstring* text) = 0;
    virtual void SetTooltip(const std::wstring& text) = 0;
    virtual void GetText(std::wstring* text) = 0;
    virtual void SetText(const std::wstring& text, int redraw) = 0;
    virtual COLORREF GetTextColor() = 0;
    virtual void SetTextColor(COLORREF color, int redraw) = 0;
    virtual HCURSOR GetControlCursor() = 0;
    virtual void SetControlCursor(HCURSOR cursor) = 0;
    virtual ILayerControl* GetParent() = 0;
    virtual void SetParent(ILayerControl* parent) = 0;
    virtual int HitTest(int x, int y) = 0;  // x, y in window coordinates
    // Redraws r (in the parent's coordinates), or the whole control for null.
    virtual void Invalidate(const RECT* r) = 0;
    virtual void MoveTo(int x, int y, int redraw) = 0;
    virtual void Offset(int dx, int dy, int redraw) = 0;
    virtual void SetSize(int width, int height, int redraw) = 0;  // -1 keeps that dimension
    virtual int IsMouseThrough() = 0;
    virtual void SetMouseThrough(int through) = 0;
    virtual int IsClickable() = 0;
    virtual void SetClickable(int clickable) = 0;  // also sets mouse-through to the opposite
    // Parent's coordinates <-> window coordinates.
    virtual void ClientToWindow(RECT* rect) = 0;
    virtual void ClientToWindow(POINT* point) = 0;
    virtual void WindowToClient(RECT* rect) = 0;
    virtual void WindowToClient(POINT* point) = 0;
    virtual void OnCreate(HWND host) = 0;
    virtual void OnDestroy() = 0;
    virtual void OnPosChanged(int left, int top, int right, int bottom) = 0;
    virtual void OnTimer(UINT id) = 0;
    virtual void Paint(HDC hdc) = 0;
    virtual void OnSetCursor(HWND hwnd, UINT hitTest, UINT mouseMsg, int* handled) = 0;
    virtual void OnMouseMove(UINT flags, int x, int y) = 0;
    virtual void OnMouseEnter(UINT flags, int x, int y) = 0;
    virtual void OnMouseLeave() = 0;
    virtual void OnLButtonDown(UINT flags, int x, int y, int* handled) = 0;
    virtual void OnLButtonUp(UINT flags, int x, int y, int* handled) = 0;
    virtual void OnLButtonDblClk(UINT flags, int x, int y, int* handled) = 0;
    virtual void OnRButtonDown(UINT flags, int x, int y, int* handled) = 0;
    virtual void OnRButtonUp(UINT flags, int x, int y, int* handled) = 0;
    virtual ~ILayerControl() = default;
};
