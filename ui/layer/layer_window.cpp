/*
 * Hosts trees of window-less ILayerControl objects in a Win32 window and acts as their
 * ILayerWindow. WindowProc finds the LayerWindowCore through GWLP_USERDATA, which is attached at
 * WM_NCCREATE. ProcessWindowMessage routes each handled message first to the root view and then to
 * an OnLayer* hook. Redraw requests travel as posted WM_LAYER_REDRAW messages carrying a heap
 * RECT: a layered window is then rendered and pushed with UpdateLayeredWindow, and any other
 * window is invalidated and rendered in OnPaint. Both paths render into a cached 32-bit bitmap
 * over a cached background that is redrawn only while backgroundDirty_ is set, and timers and the
 * tooltip are tracked so that OnDestroy or the destructor can remove them.
 */
#include "ui/layer/layer_window.h"

#include <commctrl.h>

#include <memory>

#include "base/system.h"
#include "ui/layer/draw.h"

// __ImageBase is the linker-provided symbol at the base of the current module, so its address is
// that module's HINSTANCE, even inside a DLL.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace ui {
namespace {

// The module this code is linked into: the window classes are registered there.
HINSTANCE ThisModule() {
    return reinterpret_cast<HINSTANCE>(&__ImageBase);
}

// The client coordinates a mouse message carries (signed 16-bit each).
int MouseX(LPARAM lParam) {
    // The cast keeps negative values, which occur when a captured mouse is left of or above the
    // window, or when a monitor lies left of the primary one.
    return static_cast<short>(LOWORD(lParam));
}
int MouseY(LPARAM lParam) {
    return static_cast<short>(HIWORD(lParam));
}

// A bitmap's size differs from the client rectangle's.
bool WrongSize(HBITMAP bitmap, const RECT& client) {
    BITMAP info = {};
    // A bitmap whose size can't be read counts as wrong, so callers recreate it.
    if (!GetObjectW(bitmap, sizeof(info), &info))
        return true;
    return info.bmWidth != client.right - client.left ||
           info.bmHeight != client.bottom - client.top;
}

// A memory DC with one bitmap selected, restored and deleted at the end of the scope.
class MemoryDC {
  public:
    // If the DC can't be created, Get returns null and the destructor does nothing.
    MemoryDC(HDC compatible, HBITMAP bitmap) : dc_(CreateCompatibleDC(compatible)) {
        if (dc_)
            old_ = SelectObject(dc_, bitmap);
    }
    ~MemoryDC() {
        if (!dc_)
            return;
        SelectObject(dc_, old_);
        DeleteDC(dc_);
    }
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;
    HDC Get() const { return dc_; }

  private:
    HDC dc_;
    HGDIOBJ old_ = nullptr;
};

// The size of TOOLINFOW the running comctl32 takes: systems before NT 6 know only the
// structure without its last member.
UINT ToolInfoSize() {
    DWORD major = 0, minor = 0;
    // If the version can't be read, the smaller, older size is used.
    if (base::NtVersionNumbers(major, minor) && major > 5)
        return sizeof(TOOLINFOW);
    return TTTOOLINFOW_V2_SIZE;
}

}  // namespace

ATOM RegisterLayerWindowClass(const wchar_t* className, WNDPROC proc) {
    // An existing class is reused as it stands, with its own procedure; proc only takes effect on
    // the first registration in this module.
    WNDCLASSEXW existing = {sizeof(existing)};
    if (ATOM atom = static_cast<ATOM>(GetClassInfoExW(ThisModule(), className, &existing)))
        return atom;
    WNDCLASSEXW windowClass = {sizeof(windowClass)};
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    windowClass.lpfnWndProc = proc;
    windowClass.hInstance = ThisModule();
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // COLOR_WINDOW + 1 follows the system-colour brush convention, though WM_ERASEBKGND is handled
    // without painting.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = className;
    return RegisterClassExW(&windowClass);
}

void CenterWindowOn(HWND window, HWND over) {
    if (!window)
        return;
    // Without a window to centre on, the owner is used; a hidden or minimised one is dropped and
    // the window is centred in the work area instead.
    if (!over)
        over = GetWindow(window, GW_OWNER);
    if (over && (!IsWindowVisible(over) || IsIconic(over)))
        over = nullptr;
    RECT windowRect;
    GetWindowRect(window, &windowRect);
    MONITORINFO monitor = {sizeof(monitor)};
    // The work area is that of the monitor nearest the reference window, or nearest the window
    // itself.
    GetMonitorInfoW(MonitorFromWindow(over ? over : window, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    RECT around = work;
    if (over)
        GetWindowRect(over, &around);
    int width = windowRect.right - windowRect.left;
    int height = windowRect.bottom - windowRect.top;
    // Example: a 400-pixel window over an owner spanning 100 to 700 gets x = 400 - 200 = 200.
    int x = (around.left + around.right) / 2 - width / 2;
    int y = (around.top + around.bottom) / 2 - height / 2;
    // Keep the window inside the work area, its top-left corner first.
    if (x + width > work.right)
        x = work.right - width;
    if (x < work.left)
        x = work.left;
    if (y + height > work.bottom)
        y = work.bottom - height;
    if (y < work.top)
        y = work.top;
    // SWP_NOSIZE makes the -1 size ignored.
    SetWindowPos(window, nullptr, x, y, -1, -1, SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE);
}

// ---- LayerWindowCore ----

LayerWindowCore::LayerWindowCore() : rootView_(new CLayerControlRootView) {}

LayerWindowCore::~LayerWindowCore() {
    if (hwnd_ && ::IsWindow(hwnd_)) {
        // The object goes before its window: detach first, so that no message reaches a
        // half-destroyed object, then do what WM_DESTROY would have done.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        for (UINT id : timers_)
            KillTimer(hwnd_, id);
        if (tooltipWnd_)
            ::DestroyWindow(tooltipWnd_);
        DropQueuedRedraws();
        ::DestroyWindow(hwnd_);
        hwnd_ = nullptr;
    }
    // Timers are forgotten even when the window was already gone.
    timers_.clear();
    rootView_->OnDestroy();
    // Release destroys and deletes the root view created in the constructor; the cached bitmaps go
    // last.
    rootView_->Release();
    if (layerBitmap_)
        DeleteObject(layerBitmap_);
    if (backgroundBitmap_)
        DeleteObject(backgroundBitmap_);
}

LRESULT CALLBACK LayerWindowCore::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Messages that arrive before WM_NCCREATE find no object and go to DefWindowProcW.
    auto* self = reinterpret_cast<LayerWindowCore*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_NCCREATE && !self) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        // lpCreateParams is the this pointer passed by CreateLayerWindow, so hwnd_ is known before
        // WM_CREATE reaches OnCreate.
        self = static_cast<LayerWindowCore*>(create->lpCreateParams);
        if (self) {
            self->hwnd_ = hwnd;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
    }
    if (!self)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    LRESULT result = 0;
    // A message that ProcessWindowMessage leaves unhandled also goes to DefWindowProcW, including
    // one a handler hands back by clearing handled_; the default result then replaces the
    // handler's.
    if (!self->ProcessWindowMessage(hwnd, msg, wParam, lParam, result, 0))
        result = DefWindowProcW(hwnd, msg, wParam, lParam);
    // WM_NCDESTROY is the last message: queued redraws are freed, the object is detached, and
    // OnFinalMessage is the last call made for this window.
    if (msg == WM_NCDESTROY) {
        self->DropQueuedRedraws();
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        self->OnFinalMessage(hwnd);
    }
    return result;
}

HWND LayerWindowCore::CreateLayerWindow(const wchar_t* className, HWND parent, const RECT* rect,
                                        const wchar_t* title, DWORD style, DWORD exStyle) {
    // hwnd_ is set during WM_NCCREATE, so a second call on the same object returns null.
    if (hwnd_)
        return nullptr;  // one window per object
    // Without a rect the system picks position and size for an overlapped window; y and height are
    // then ignored.
    int x = CW_USEDEFAULT, y = 0, width = CW_USEDEFAULT, height = 0;
    if (rect) {
        x = rect->left;
        y = rect->top;
        width = rect->right - rect->left;
        height = rect->bottom - rect->top;
    }
    return CreateWindowExW(exStyle, className, title ? title : L"", style, x, y, width, height,
                           parent, nullptr, ThisModule(), this);
}

bool LayerWindowCore::IsLayered() const {
    return hwnd_ && (GetWindowLongW(hwnd_, GWL_EXSTYLE) & WS_EX_LAYERED);
}

BOOL LayerWindowCore::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam,
                                           LRESULT& result, DWORD) {
    // handled_ starts at 1, so each case counts as handled unless its handler clears it.
    handled_ = 1;
    // Every mouse message is relayed to the tooltip before dispatch, so the tooltip sees moves and
    // clicks even when a handler passes them on.
    if (msg >= WM_MOUSEMOVE && msg <= WM_MOUSEHWHEEL)  // 0x0200..0x020D
        RelayToTooltip(msg, wParam, lParam);
    switch (msg) {
        case WM_CREATE:
            result = OnCreate();
            break;
        case WM_DESTROY:
            result = OnDestroy();
            break;
        case WM_SIZE:
            result = OnSize(wParam, lParam);
            break;
        case WM_PAINT:
            result = OnPaint(nullptr);
            break;
        case WM_PRINTCLIENT:
            result = OnPaint(reinterpret_cast<HDC>(wParam));
            break;
        case WM_ERASEBKGND:
            result = 1;
            break;  // everything is drawn by the render
        case WM_SETCURSOR:
            result = OnSetCursor(wParam, lParam);
            break;
        case WM_NCHITTEST:
            result = OnNcHitTest(wParam, lParam);
            break;
        case WM_TIMER:
            result = OnTimer(static_cast<UINT>(wParam));
            break;
        case WM_MOUSEMOVE:
            result = OnMouseMove(wParam, lParam);
            break;
        case WM_MOUSEHOVER:
            result = OnMouseHover(wParam, lParam);
            break;
        case WM_LBUTTONDOWN:
            result = OnLButtonDown(wParam, lParam);
            break;
        case WM_LBUTTONUP:
            result = OnLButtonUp(wParam, lParam);
            break;
        case WM_LBUTTONDBLCLK:
            result = OnLButtonDblClk(wParam, lParam);
            break;
        case WM_RBUTTONDOWN:
            result = OnRButtonDown(wParam, lParam);
            break;
        case WM_RBUTTONUP:
            result = OnRButtonUp(wParam, lParam);
            break;
        case WM_MOUSELEAVE:
            result = OnMouseLeave();
            break;
        case WM_THEMECHANGED:
            result = OnThemeChanged();
            break;
        case WM_LAYER_REDRAW:
            result = OnLayerRedraw(reinterpret_cast<RECT*>(lParam));
            break;
        default:
            handled_ = 0;
            break;
    }
    return handled_;
}

LRESULT LayerWindowCore::OnCreate() {
    RECT client;
    GetClientRect(hwnd_, &client);
    // The root view spans the client area with id -1 and is created before the subclass hook, so
    // OnLayerCreate can add controls to it; the first full redraw includes the background.
    rootView_->Create(hwnd_, this, -1, client);
    OnLayerCreate();
    InvalidateLayer(nullptr, 1);
    return 0;
}

LRESULT LayerWindowCore::OnDestroy() {
    // Teardown order: timers, tooltip, the subclass hook, then the root view.
    for (UINT id : timers_)
        KillTimer(hwnd_, id);
    timers_.clear();
    if (tooltipWnd_)
        ::DestroyWindow(tooltipWnd_);
    tooltipWnd_ = nullptr;
    tooltipText_.clear();
    OnLayerDestroy();
    rootView_->OnDestroy();
    return 0;
}

LRESULT LayerWindowCore::OnSize(WPARAM, LPARAM lParam) {
    // The sizes arrive as unsigned 16-bit words of the new client area, with the origin at 0, 0.
    int width = LOWORD(lParam), height = HIWORD(lParam);
    rootView_->OnPosChanged(0, 0, width, height);
    OnLayerSize(0, 0, width, height);
    return 0;
}

LRESULT LayerWindowCore::OnSetCursor(WPARAM wParam, LPARAM lParam) {
    int handled = 0;
    // wParam is the window under the cursor; lParam holds the hit-test code in its low word and
    // the mouse message in its high word.
    rootView_->OnSetCursor(reinterpret_cast<HWND>(wParam), LOWORD(lParam), HIWORD(lParam),
                           &handled);
    if (!handled)
        handled_ = 0;  // the default procedure sets the class cursor
    // TRUE is kept only when a control set the cursor; otherwise the default procedure's result
    // replaces it.
    return TRUE;
}

LRESULT LayerWindowCore::OnNcHitTest(WPARAM wParam, LPARAM lParam) {
    // The default hit test runs first so frame areas keep their codes; only client hits can become
    // HTCAPTION.
    LRESULT hit = DefWindowProcW(hwnd_, WM_NCHITTEST, wParam, lParam);
    int x = MouseX(lParam), y = MouseY(lParam);
    // The hook gets screen coordinates and cannot change the result.
    OnLayerNcHitTest(x, y);
    if (hit == HTCLIENT && dragByBackground_) {
        POINT point = {x, y};
        // lParam is in screen coordinates, while ChildFromPoint takes client coordinates.
        ScreenToClient(hwnd_, &point);
        ILayerControl* control = rootView_->ChildFromPoint(point.x, point.y);
        // Background and pass-through controls act as the caption: the system moves the window
        // while the button is held.
        if (!control || control->IsMouseThrough())
            hit = HTCAPTION;
    }
    return hit;
}

LRESULT LayerWindowCore::OnTimer(UINT id) {
    rootView_->OnTimer(id);
    OnLayerTimer(id);
    return 0;
}

void LayerWindowCore::RelayToTooltip(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!tooltipWnd_)
        return;
    // TTM_RELAYEVENT takes a MSG holding the window, message and parameters; the time and point
    // fields stay zero.
    MSG relayed = {hwnd_, msg, wParam, lParam};
    SendMessageW(tooltipWnd_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
}

LRESULT LayerWindowCore::OnMouseMove(WPARAM wParam, LPARAM lParam) {
    UINT flags = static_cast<UINT>(wParam);
    rootView_->OnMouseMove(flags, MouseX(lParam), MouseY(lParam));
    OnLayerMouseMove(flags, MouseX(lParam), MouseY(lParam));
    // Tracking is re-armed on the first move after each leave, which asks for one WM_MOUSEHOVER
    // and one WM_MOUSELEAVE.
    if (needTrackMouse_) {
        StartMouseTracking();
        needTrackMouse_ = 0;
    }
    return 0;
}

LRESULT LayerWindowCore::OnMouseHover(WPARAM wParam, LPARAM lParam) {
    UINT flags = static_cast<UINT>(wParam);
    // The root view's enter notice comes from the hover timeout, not from the first move, and at
    // most once per tracking period.
    rootView_->OnMouseEnter(flags, MouseX(lParam), MouseY(lParam));
    OnLayerMouseHover(flags, MouseX(lParam), MouseY(lParam));
    return 0;
}

LRESULT LayerWindowCore::OnMouseLeave() {
    // needTrackMouse_ 0 means tracking was armed; the leave is delivered once and the next move
    // arms tracking again.
    if (!needTrackMouse_) {
        rootView_->OnMouseLeave();
        OnLayerMouseLeave();
        needTrackMouse_ = 1;
    }
    return 0;
}

LRESULT LayerWindowCore::OnLButtonDown(WPARAM wParam, LPARAM lParam) {
    UINT flags = static_cast<UINT>(wParam);
    // Capture keeps the button-up, and the moves in between, coming to this window even when the
    // mouse leaves it.
    SetCapture(hwnd_);
    int handled = 1;
    rootView_->OnLButtonDown(flags, MouseX(lParam), MouseY(lParam), &handled);
    OnLayerLButtonDown(flags, MouseX(lParam), MouseY(lParam));
    return 0;
}

LRESULT LayerWindowCore::OnLButtonUp(WPARAM wParam, LPARAM lParam) {
    UINT flags = static_cast<UINT>(wParam);
    int handled = 1;
    rootView_->OnLButtonUp(flags, MouseX(lParam), MouseY(lParam), &handled);
    OnLayerLButtonUp(flags, MouseX(lParam), MouseY(lParam));
    // Capture is released only after the controls have seen the release.
    ReleaseCapture();
    return 0;
}

LRESULT LayerWindowCore::OnLButtonDblClk(WPARAM wParam, LPARAM lParam) {
    UINT flags = static_cast<UINT>(wParam);
    int handled = 1;
    rootView_->OnLButtonDblClk(flags, MouseX(lParam), MouseY(lParam), &handled);
    OnLayerLButtonDblClk(flags, MouseX(lParam), MouseY(lParam));
    return 0;
}

LRESULT LayerWindowCore::OnRButtonDown(WPARAM wParam, LPARAM lParam) {
    UINT flags = static_cast<UINT>(wParam);
    int handled = 1;
    rootView_->OnRButtonDown(flags, MouseX(lParam), MouseY(lParam), &handled);
    OnLayerRButtonDown(flags, MouseX(lParam), MouseY(lParam));
    return 0;
}

LRESULT LayerWindowCore::OnRButtonUp(WPARAM wParam, LPARAM lParam) {
    UINT flags = static_cast<UINT>(wParam);
    int handled = 1;
    rootView_->OnRButtonUp(flags, MouseX(lParam), MouseY(lParam), &handled);
    OnLayerRButtonUp(flags, MouseX(lParam), MouseY(lParam));
    return 0;
}

LRESULT LayerWindowCore::OnThemeChanged() {
    // The cached background is marked stale and a whole-window redraw is posted; the theme change
    // also reaches the default procedure.
    backgroundDirty_ = 1;
    PostMessageW(hwnd_, WM_LAYER_REDRAW, 0, 0);
    handled_ = 0;  // the default procedure sees it too
    return 0;
}

LRESULT LayerWindowCore::OnLayerRedraw(RECT* rect) {
    // unique_ptr frees the posted RECT on every path; a null one stands for the whole client area.
    std::unique_ptr<RECT> owned(rect);
    if (IsLayered()) {
        UpdateLayered(rect);
    } else {
        // Text antialiasing is switched off for this path, and InvalidateRect with FALSE asks for
        // no erase before OnPaint renders the area.
        SetTextAntialias(false);
        InvalidateRect(hwnd_, rect, FALSE);
    }
    return 0;
}

void LayerWindowCore::DropQueuedRedraws() {
    if (!hwnd_)
        return;
    MSG queued;
    // Each queued redraw owns its RECT, so removing one without deleting it would leak; deleting a
    // null whole-area request does nothing.
    while (PeekMessageW(&queued, hwnd_, WM_LAYER_REDRAW, WM_LAYER_REDRAW, PM_REMOVE))
        delete reinterpret_cast<RECT*>(queued.lParam);
}

// ---- Rendering ----

HBITMAP LayerWindowCore::ObtainLayerBitmap(const RECT& client, bool* created) {
    if (created)
        *created = false;
    // A size change discards the cached bitmap so the new one matches the client area.
    if (layerBitmap_ && WrongSize(layerBitmap_, client)) {
        DeleteObject(layerBitmap_);
        layerBitmap_ = nullptr;
    }
    if (layerBitmap_)
        return layerBitmap_;
    int width = client.right - client.left, height = client.bottom - client.top;
    // An empty client area yields no bitmap, and callers then skip drawing.
    if (width <= 0 || height <= 0)
        return nullptr;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up
    info.bmiHeader.biPlanes = 1;
    // 32 bits per pixel with BI_RGB leave one byte per pixel, which UpdateLayeredWindow reads as
    // alpha.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    layerBitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // created tells UpdateLayered that the bitmap holds no earlier frame.
    if (layerBitmap_ && created)
        *created = true;
    return layerBitmap_;
}

void LayerWindowCore::EnsureBackgroundBitmap(HDC target, const RECT& client) {
    if (backgroundBitmap_ && WrongSize(backgroundBitmap_, client)) {
        DeleteObject(backgroundBitmap_);
        backgroundBitmap_ = nullptr;
    }
    if (backgroundBitmap_)
        return;
    backgroundBitmap_ =
        CreateCompatibleBitmap(target, client.right - client.left, client.bottom - client.top);
    // A new bitmap has no picture yet, so the background is marked for drawing.
    backgroundDirty_ = 1;
}

void LayerWindowCore::Render(HDC target, const RECT& client) {
    int width = client.right - client.left, height = client.bottom - client.top;
    EnsureBackgroundBitmap(target, client);
    // If the background bitmap can't be created, controls draw over whatever the target already
    // holds.
    if (backgroundBitmap_) {
        MemoryDC background(target, backgroundBitmap_);
        if (backgroundDirty_) {
            // What the background leaves uncovered is transparent.
            PatBlt(background.Get(), 0, 0, width, height, BLACKNESS);
            // SaveDC and RestoreDC undo whatever DrawBackground selects or sets, before MemoryDC
            // puts back its own selection.
            int saved = SaveDC(background.Get());
            DrawBackground(background.Get(), client);
            RestoreDC(background.Get(), saved);
            backgroundDirty_ = 0;
        }
        // The cached background is copied on each render, limited by any clip region on the
        // target.
        BitBlt(target, 0, 0, width, height, background.Get(), 0, 0, SRCCOPY);
    }
    // Drawing order: cached background, subclass hook, controls, then the second subclass hook.
    DrawBeforeControls(target, client);
    DrawControls(target, client);
    DrawAfterControls(target, client);
}

void LayerWindowCore::UpdateLayered(const RECT* clip) {
    SetTextAntialias(antialiasText_ != 0);
    RECT client;
    GetClientRect(hwnd_, &client);
    HDC screen = GetDC(nullptr);
    bool created = false;
    HBITMAP bitmap = ObtainLayerBitmap(client, &created);
    if (!bitmap) {
        ReleaseDC(nullptr, screen);
        return;
    }
    {
        MemoryDC memory(screen, bitmap);
        HRGN region = nullptr;
        // A new bitmap holds nothing yet: it is drawn whole whatever was asked.
        if (clip && !created) {
            region = CreateRectRgnIndirect(clip);
            // The clip limits which pixels change; the rest of the bitmap keeps the previous
            // frame, and the whole bitmap is still pushed.
            SelectClipRgn(memory.Get(), region);
        }
        Render(memory.Get(), client);
        if (region) {
            SelectClipRgn(memory.Get(), nullptr);
            DeleteObject(region);
        }
        RECT window;
        GetWindowRect(hwnd_, &window);
        POINT position = {window.left, window.top};
        SIZE size = {window.right - window.left, window.bottom - window.top};
        POINT source = {0, 0};
        // opacity_ as SourceConstantAlpha scales every pixel, and AC_SRC_ALPHA makes the bitmap's
        // own alpha count, read as premultiplied.
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, static_cast<BYTE>(opacity_), AC_SRC_ALPHA};
        // The window is placed at and sized to its current window rectangle, and the bitmap is
        // presented from its top-left corner.
        UpdateLayeredWindow(hwnd_, screen, &position, &size, memory.Get(), &source, 0, &blend,
                            ULW_ALPHA);
    }
    ReleaseDC(nullptr, screen);
}

LRESULT LayerWindowCore::OnPaint(HDC dc) {
    SetTextAntialias(antialiasText_ != 0);
    PAINTSTRUCT paint;
    // WM_PRINTCLIENT brings its own DC; only WM_PAINT uses BeginPaint and EndPaint.
    HDC target = dc ? dc : BeginPaint(hwnd_, &paint);
    RECT client;
    GetClientRect(hwnd_, &client);
    // The whole client area is rendered off-screen into the cached bitmap and copied in one
    // BitBlt, whatever part was invalid.
    if (HBITMAP bitmap = ObtainLayerBitmap(client)) {
        HDC screen = GetDC(nullptr);
        {
            MemoryDC memory(screen, bitmap);
            Render(memory.Get(), client);
            BitBlt(target, 0, 0, client.right - client.left, client.bottom - client.top,
                   memory.Get(), 0, 0, SRCCOPY);
        }
        ReleaseDC(nullptr, screen);
    }
    // EndPaint pairs with BeginPaint even when nothing was drawn.
    if (!dc)
        EndPaint(hwnd_, &paint);
    return 0;
}

void LayerWindowCore::DrawBackground(HDC hdc, const RECT& client) {
    FillAlphaRect(hdc, client, RGB(0, 255, 0), kDrawAlpha);  // placeholder: screens draw their own
}

void LayerWindowCore::DrawControls(HDC hdc, const RECT&) {
    rootView_->Paint(hdc);
}

void LayerWindowCore::StartMouseTracking() {
    // HOVER_DEFAULT uses the system hover time.
    TRACKMOUSEEVENT track = {sizeof(track), TME_HOVER | TME_LEAVE, hwnd_, HOVER_DEFAULT};
    TrackMouseEvent(&track);
}

// ---- ILayerWindow ----

void LayerWindowCore::DeleteTool() {
    // The tool is identified exactly as UpdateTooltip adds it (TTF_IDISHWND, uId hwnd_, and as
    // owner the parent or this window), which TTM_DELTOOLW needs in order to find it.
    TOOLINFOW tool = {};
    tool.cbSize = ToolInfoSize();
    tool.uFlags = TTF_IDISHWND;
    tool.hwnd = GetParent(hwnd_) ? GetParent(hwnd_) : hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(hwnd_);
    SendMessageW(tooltipWnd_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void LayerWindowCore::UpdateTooltip(int show, const std::wstring& text) {
    if (!hwnd_)
        return;
    // The tooltip window is created on the first call, even a hide request, and is owned by hwnd_;
    // a 300-pixel maximum width lets long texts wrap onto several lines.
    if (!tooltipWnd_) {
        tooltipWnd_ = CreateWindowExW(
            WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, ThisModule(), nullptr);
        if (!tooltipWnd_)
            return;
        SendMessageW(tooltipWnd_, TTM_SETMAXTIPWIDTH, 0, 300);
        SendMessageW(tooltipWnd_, TTM_ACTIVATE, TRUE, 0);
    }
    if (!show) {
        DeleteTool();
        tooltipText_.clear();
        return;
    }
    // Re-showing the current text does nothing, so moving between controls with the same tooltip
    // leaves the tip as it is.
    if (text == tooltipText_)
        return;
    tooltipText_ = text;
    // The old tool is deleted before the new one is added, so at most one tool exists.
    DeleteTool();
    TOOLINFOW tool = {};
    tool.cbSize = ToolInfoSize();
    tool.uFlags = TTF_IDISHWND;
    tool.hwnd = GetParent(hwnd_) ? GetParent(hwnd_) : hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(hwnd_);
    tool.hinst = ThisModule();
    tool.lpszText = const_cast<wchar_t*>(tooltipText_.c_str());  // the tooltip keeps a copy
    SendMessageW(tooltipWnd_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

int LayerWindowCore::SetLayerTimer(UINT id, UINT elapse) {
    if (timers_.count(id))
        return 1;  // the running timer keeps its period
    // A timer can't start before the window exists, and a failed SetTimer leaves timers_
    // unchanged.
    if (!hwnd_ || !SetTimer(hwnd_, id, elapse, nullptr))
        return 0;
    timers_.insert(id);
    return 1;
}

int LayerWindowCore::KillLayerTimer(UINT id) {
    if (!timers_.count(id))
        return 0;
    // Without a window only the bookkeeping is cleared.
    if (hwnd_)
        KillTimer(hwnd_, id);
    timers_.erase(id);
    return 1;
}

BOOL LayerWindowCore::PostLayerMessage(UINT msg, WPARAM wParam, LPARAM lParam, ILayerControl*) {
    if (!hwnd_)
        return FALSE;  // PostMessageW(NULL) would land in the thread's queue
    return PostMessageW(hwnd_, msg, wParam, lParam);
}

LRESULT LayerWindowCore::SendLayerMessage(UINT msg, WPARAM wParam, LPARAM lParam, ILayerControl*) {
    // 0 is returned when there is no window.
    return hwnd_ ? SendMessageW(hwnd_, msg, wParam, lParam) : 0;
}

BOOL LayerWindowCore::InvalidateLayer(RECT* rect, int redrawBackground) {
    // A pending background redraw is never cancelled by a later control-only request.
    if (redrawBackground)
        backgroundDirty_ = 1;
    // Ownership of rect always ends here: the window's handler frees a posted one and a failed
    // post frees it at once, so callers never touch rect afterwards.
    if (!hwnd_ || !PostMessageW(hwnd_, WM_LAYER_REDRAW, 0, reinterpret_cast<LPARAM>(rect))) {
        delete rect;
        return FALSE;
    }
    return TRUE;
}

}  // namespace ui
