// CLayerWindowBase: a borderless top-level window drawn entirely by the program. It owns the
// root of a control tree, turns the window's mouse, timer and paint messages into calls on that
// tree, renders the tree over a cached background into a 32-bit DIB, and shows the DIB:
//  - layered mode (the window has WS_EX_LAYERED): UpdateLayeredWindow with per-pixel alpha;
//  - plain mode: BitBlt in WM_PAINT, for windows that host real child windows (edit boxes),
//    which a window pushed with UpdateLayeredWindow cannot show.
// Screens derive from CLayerWindowBase<Screen, Traits>, override the OnLayerXxx hooks and the
// Draw functions, and extend the message handling by overriding ProcessWindowMessage, calling
// the base first.
#pragma once

#include <windows.h>

#include <cwchar>
#include <memory>
#include <set>
#include <string>

#include "ui/layer/layer_control.h"
#include "ui/layer/layer_interfaces.h"

// How one screen shows, hides and chains another.
class IBaseWnd {
  public:
    // Creates the window when it does not exist yet, then shows it (SW_SHOWNORMAL), plus what the
    // screen does besides.
    virtual void ShowWnd() = 0;
    virtual void HideWnd() = 0;  // SW_HIDE when the window exists
    virtual void SetMainWindow(HWND main) = 0;
    virtual void SetPrevWindow(HWND previous) = 0;
    virtual void DestroyWnd() = 0;  // DestroyWindow when the window exists

  protected:
    ~IBaseWnd() = default;
};

namespace ui {

// Style and extended style of a screen class.
template <DWORD Style, DWORD ExStyle>
struct WinTraits {
    static constexpr DWORD kStyle = Style;
    static constexpr DWORD kExStyle = ExStyle;
};
// WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_MINIMIZEBOX
constexpr DWORD kScreenStyle = 0x86020000;
using LayeredWinTraits = WinTraits<kScreenStyle, WS_EX_LAYERED>;
using PlainWinTraits = WinTraits<kScreenStyle, 0>;

// Registers a screen window class (CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, COLOR_WINDOW + 1
// background, arrow cursor, no icon) with `proc` in this module. An existing class of this
// module with the name counts as registered. 0 on failure.
ATOM RegisterLayerWindowClass(const wchar_t* className, WNDPROC proc);

// Centres `window` on the work area of its nearest monitor, or over `over` when given, keeping
// it inside the work area; moves it without activating, resizing or changing the Z order.
void CenterWindowOn(HWND window, HWND over);

// Everything of CLayerWindowBase that does not depend on the screen class.
class LayerWindowCore : public ILayerWindow {
  public:
    LayerWindowCore();
    virtual ~LayerWindowCore();
    LayerWindowCore(const LayerWindowCore&) = delete;
    LayerWindowCore& operator=(const LayerWindowCore&) = delete;

    // The message handling of the base, in its fixed order. Answers TRUE when it handled the
    // message (result set). A screen's override calls this first and handles what it leaves.
    virtual BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                      LRESULT& result, DWORD mapId = 0);
    virtual WNDPROC GetWindowProc() { return &LayerWindowCore::WindowProc; }
    // After the last message (WM_NCDESTROY) of the window; the handle is null by then.
    virtual void OnFinalMessage(HWND) {}

    // Hooks for the screens; the base versions do nothing.
    virtual void OnLayerCreate() {}
    virtual void OnLayerDestroy() {}
    virtual void OnLayerSize(int /*left*/, int /*top*/, int /*right*/, int /*bottom*/) {}
    virtual void OnLayerTimer(UINT /*id*/) {}
    virtual void OnLayerMouseMove(UINT /*flags*/, int /*x*/, int /*y*/) {}
    virtual void OnLayerMouseHover(UINT /*flags*/, int /*x*/, int /*y*/) {}
    virtual void OnLayerMouseLeave() {}
    virtual void OnLayerLButtonDown(UINT /*flags*/, int /*x*/, int /*y*/) {}
    virtual void OnLayerLButtonUp(UINT /*flags*/, int /*x*/, int /*y*/) {}
    virtual void OnLayerLButtonDblClk(UINT /*flags*/, int /*x*/, int /*y*/) {}
    virtual void OnLayerRButtonDown(UINT /*flags*/, int /*x*/, int /*y*/) {}
    virtual void OnLayerRButtonUp(UINT /*flags*/, int /*x*/, int /*y*/) {}
    virtual void OnLayerNcHitTest(int /*screenX*/, int /*screenY*/) {}
    // The background, drawn once into its cached bitmap. The base fills pure green at alpha 254,
    // a visible placeholder that every screen replaces.
    virtual void DrawBackground(HDC hdc, const RECT& client);
    virtual void DrawBeforeControls(HDC /*hdc*/, const RECT& /*client*/) {}
    virtual void DrawControls(HDC hdc, const RECT& client);  // the control tree
    virtual void DrawAfterControls(HDC /*hdc*/, const RECT& /*client*/) {}
    // TrackMouseEvent for hover and leave.
    virtual void StartMouseTracking();

    // ILayerWindow
    int GetShowFrames() override { return showFrames_; }
    void SetShowFrames(int show) override { showFrames_ = show; }
    HWND GetHWND() override { return hwnd_; }
    void UpdateTooltip(int show, const std::wstring& text) override;
    int SetLayerTimer(UINT id, UINT elapse) override;
    int KillLayerTimer(UINT id) override;
    BOOL PostLayerMessage(UINT msg, WPARAM wParam, LPARAM lParam, ILayerControl* sender) override;
    LRESULT SendLayerMessage(UINT msg, WPARAM wParam, LPARAM lParam,
                             ILayerControl* sender) override;
    BOOL InvalidateLayer(RECT* rect, int redrawBackground) override;

    HWND Hwnd() const { return hwnd_; }
    bool IsWindow() const { return hwnd_ != nullptr && ::IsWindow(hwnd_); }
    // The common parts of IBaseWnd's HideWnd and DestroyWnd: nothing when there is no window.
    void HideIfCreated() {
        if (IsWindow())
            ShowWindow(hwnd_, SW_HIDE);
    }
    void DestroyIfCreated() {
        if (IsWindow())
            ::DestroyWindow(hwnd_);
    }
    // Layered mode: the window was created with WS_EX_LAYERED.
    bool IsLayered() const;
    CLayerControlRootView* GetRootView() { return rootView_; }
    void CenterWindow(HWND over = nullptr) { CenterWindowOn(hwnd_, over); }
    void SetOpacity(BYTE opacity) { opacity_ = opacity; }
    BYTE GetOpacity() const { return static_cast<BYTE>(opacity_); }
    void SetDragByBackground(int drag) { dragByBackground_ = drag; }
    void SetAntialiasText(int on) { antialiasText_ = on; }

    // What the window holds, for the screens' own checks and for tests.
    HBITMAP GetLayerBitmap() const { return layerBitmap_; }
    HBITMAP GetBackgroundBitmap() const { return backgroundBitmap_; }
    HWND GetTooltipWnd() const { return tooltipWnd_; }
    const std::wstring& GetTooltipText() const { return tooltipText_; }
    const std::set<UINT>& GetTimers() const { return timers_; }
    bool IsBackgroundDirty() const { return backgroundDirty_ != 0; }

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  protected:
    // CreateWindowExW of `className` with this object as the window's owner; null on failure.
    HWND CreateLayerWindow(const wchar_t* className, HWND parent, const RECT* rect,
                           const wchar_t* title, DWORD style, DWORD exStyle);
    // Renders background, controls and extras into `target` (a DC with the layer bitmap
    // selected), clipped to whatever clip region the DC has.
    void Render(HDC target, const RECT& client);
    // The layer DIB at the client size, made anew when the size changed; null when it cannot be
    // made.
    HBITMAP ObtainLayerBitmap(const RECT& client, bool* created = nullptr);
    // The message map's handled flag for the message being processed.
    int handled_ = 0;

  private:
    LRESULT OnCreate();
    LRESULT OnDestroy();
    LRESULT OnSize(WPARAM wParam, LPARAM lParam);
    LRESULT OnPaint(HDC dc);
    LRESULT OnSetCursor(WPARAM wParam, LPARAM lParam);
    LRESULT OnNcHitTest(WPARAM wParam, LPARAM lParam);
    LRESULT OnTimer(UINT id);
    void RelayToTooltip(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseMove(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseHover(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseLeave();
    LRESULT OnLButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonUp(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonDblClk(WPARAM wParam, LPARAM lParam);
    LRESULT OnRButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnRButtonUp(WPARAM wParam, LPARAM lParam);
    LRESULT OnThemeChanged();
    LRESULT OnLayerRedraw(RECT* rect);
    void UpdateLayered(const RECT* clip);
    // Frees the rectangles of redraw requests still queued for a window that is going away.
    void DropQueuedRedraws();
    void EnsureBackgroundBitmap(HDC target, const RECT& client);
    void DeleteTool();

    HWND hwnd_ = nullptr;
    int showFrames_ = 0;
    HBITMAP layerBitmap_ = nullptr;
    HBITMAP backgroundBitmap_ = nullptr;
    int backgroundDirty_ = 1;
    int opacity_ = 255;
    int needTrackMouse_ = 1;
    CLayerControlRootView* rootView_;
    std::set<UINT> timers_;
    HWND tooltipWnd_ = nullptr;
    std::wstring tooltipText_;
    int dragByBackground_ = 1;
    int antialiasText_ = 0;
};

}  // namespace ui

// A screen window class. The class name is Screen::WndClassName() when the screen declares one
// (static const wchar_t* WndClassName()), else an automatic name unique to the screen class.
template <class T, class Traits = ui::LayeredWinTraits>
class CLayerWindowBase : public ui::LayerWindowCore {
  public:
    using WindowTraits = Traits;

    // Registers the class (once) and creates the window; null on failure. Without a rect the
    // window starts at the default position with size 0 and sizes itself in OnLayerCreate.
    HWND Create(HWND parent = nullptr, const RECT* rect = nullptr, const wchar_t* title = L"",
                DWORD style = Traits::kStyle, DWORD exStyle = Traits::kExStyle) {
        const wchar_t* className = GetWndClassName();
        if (!ui::RegisterLayerWindowClass(className, GetWindowProc()))
            return nullptr;
        return CreateLayerWindow(className, parent, rect, title, style, exStyle);
    }

    // The common part of IBaseWnd::ShowWnd: creates the window (no parent, the screen styles)
    // when it does not exist yet, then shows it normally. Null when it cannot be created.
    HWND CreateIfNeededAndShow(DWORD exStyle = Traits::kExStyle) {
        if (!IsWindow() && !Create(nullptr, nullptr, L"", ui::kScreenStyle, exStyle))
            return nullptr;
        ShowWindow(Hwnd(), SW_SHOWNORMAL);
        return Hwnd();
    }

    static const wchar_t* GetWndClassName() {
        if constexpr (requires { T::WndClassName(); }) {
            return T::WndClassName();
        } else {
            static wchar_t name[32] = {};
            if (!name[0]) {
                static int anchor;  // one address per screen class
                swprintf(name, 32, L"ATL:%p", static_cast<void*>(&anchor));
            }
            return name;
        }
    }
};

namespace ui {

// A screen that another screen opens and chains: the common part of IBaseWnd over the window
// base. The screen writes ShowWnd, which does something different on each.
template <class T, class Traits>
class ChainedScreen : public CLayerWindowBase<T, Traits>, public IBaseWnd {
  public:
    void HideWnd() override { this->HideIfCreated(); }
    void SetMainWindow(HWND main) override { mainWindow_ = main; }
    void SetPrevWindow(HWND previous) override { prevWindow_ = previous; }
    void DestroyWnd() override { this->DestroyIfCreated(); }

  protected:
    HWND mainWindow_ = nullptr;  // told when this screen finishes
    HWND prevWindow_ = nullptr;  // the screen that opened this one
};

}  // namespace ui
