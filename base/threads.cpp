/*
 * Runs work on a UI thread, on timers and on one worker thread. A hidden window created on the UI
 * thread receives messages that carry an ISimpleBind pointer; the window procedure runs on that
 * thread and invokes the bind, deleting it for posted calls. CDelayCall keeps a map from
 * thread-timer ids to callbacks, and its TimerProc dispatches through the singleton. CXThread
 * starts one thread with a manual-reset shutdown event that Stop signals before waiting.
 */
#include "base/threads.h"

#include <objbase.h>

#include "base/com.h"

namespace {

constexpr wchar_t kWindowClass[] = L"KestiUninstUIThreadWnd";

// The UI-thread window. One exists per process.
class CUIThreadWindow {
  public:
    bool Create();
    void Destroy();
    HWND Handle() const { return window_; }

  private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT OnRunBind(WPARAM wParam, bool deleteAfter);
    HWND window_ = nullptr;
};

// Owned here: set only after Create succeeds, and cleared by DestroyUIThreadWindow.
CUIThreadWindow* g_uiWindow = nullptr;

LRESULT CUIThreadWindow::OnRunBind(WPARAM wParam, bool deleteAfter) {
    // wParam carries the bind pointer; a null pointer does nothing and returns 0.
    auto* bind = reinterpret_cast<ISimpleBind*>(wParam);
    if (!bind)
        return 0;
    bind->Invoke();
    if (deleteAfter)
        delete bind;
    return 1;
}

LRESULT CALLBACK CUIThreadWindow::WindowProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    switch (message) {
        case kRunAndKeep:
            return OnRunBind(wParam, false);
        case kRunAndDelete:
            return OnRunBind(wParam, true);
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool CUIThreadWindow::Create() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass = {sizeof(windowClass)};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    // Destroy does not unregister the class, so a class left by an earlier window is accepted and
    // the window can be created again.
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return false;
    }
    // A window belongs to the thread that creates it, so CreateUIThreadWindow must run on the UI
    // thread for the binds to run there.
    window_ = CreateWindowExW(0, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              instance, nullptr);
    return window_ != nullptr;
}

void CUIThreadWindow::Destroy() {
    if (window_)
        DestroyWindow(window_);
    window_ = nullptr;
}

}  // namespace

bool CreateUIThreadWindow() {
    if (g_uiWindow)
        return true;
    auto* window = new CUIThreadWindow();
    if (!window->Create()) {
        delete window;
        return false;
    }
    g_uiWindow = window;
    return true;
}

void DestroyUIThreadWindow() {
    if (!g_uiWindow)
        return;
    g_uiWindow->Destroy();
    delete g_uiWindow;
    g_uiWindow = nullptr;
}

void SendToUIThread(ISimpleBind* bind) {
    if (!g_uiWindow)
        return;
    // SendMessageW waits until the bind has run, so the caller keeps ownership and may free the
    // bind afterwards; with no window the call is dropped.
    SendMessageW(g_uiWindow->Handle(), kRunAndKeep, reinterpret_cast<WPARAM>(bind), 0);
}

void PostToUIThread(ISimpleBind* bind) {
    if (!g_uiWindow ||
        !PostMessageW(g_uiWindow->Handle(), kRunAndDelete, reinterpret_cast<WPARAM>(bind), 0)) {
        // Ownership has passed to this function, so a bind that cannot be queued is freed here
        // rather than leaked.
        delete bind;
    }
}

// ---- delayed calls --------------------------------------------------------------------------

CDelayCall::~CDelayCall() = default;

CDelayCall& CDelayCall::Instance() {
    static CDelayCall instance;
    return instance;
}

UINT_PTR CDelayCall::SetDelayCall(UINT elapse, Function function, void* context, int repeat) {
    // The identifier is ignored for a thread timer; the system picks the id.
    UINT_PTR id = SetTimer(nullptr, 2468, elapse, TimerProc);
    if (id != 0)
        calls_[id] = Entry{function, context, repeat};
    return id;
}

void CDelayCall::KillDelayCall(UINT_PTR& timerId) {
    KillTimer(nullptr, timerId);
    calls_.erase(timerId);
    // The caller's stored id is zeroed so it cannot be used again.
    timerId = 0;
}

void CALLBACK CDelayCall::TimerProc(HWND, UINT, UINT_PTR timerId, DWORD) {
    CDelayCall& self = Instance();
    auto found = self.calls_.find(timerId);
    if (found == self.calls_.end())
        return;
    // The entry is copied before the call, because the callback may kill the timer and erase the
    // map entry while it runs.
    Entry entry = found->second;
    entry.function(entry.context, timerId);
    // Only repeat 0 is one-shot. Any other value keeps the timer running until KillDelayCall,
    // since the count is never decremented.
    if (entry.repeat == 0) {
        UINT_PTR id = timerId;
        self.KillDelayCall(id);
    }
}

// ---- worker thread ----------------------------------------------------------------------------

CXThread::~CXThread() {
    if (thread_)
        Stop();
}

bool CXThread::Start(IThreadCallback* callback, void* parameter) {
    // A second Start while a thread handle is held is refused.
    if (thread_)
        return false;
    callback_ = callback;
    parameter_ = parameter;
    // Manual reset and initially unsignalled, so once Stop sets it the event stays set for every
    // wait.
    shutdown_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    thread_.Reset(CreateThread(nullptr, 0, ThreadEntry, this, 0, &threadId_));
    return thread_.IsValid();
}

bool CXThread::Stop(DWORD timeoutMs) {
    if (!thread_)
        return true;
    if (shutdown_)
        SetEvent(shutdown_.Get());
    // When the wait times out, the handles are closed anyway and false is returned; the thread
    // itself is not ended here.
    bool ended = WaitForSingleObject(thread_.Get(), timeoutMs) == WAIT_OBJECT_0;
    thread_.Reset();
    shutdown_.Reset();
    return ended;
}

DWORD WINAPI CXThread::ThreadEntry(void* self) {
    return static_cast<CXThread*>(self)->ThreadBody();
}

DWORD CXThread::ThreadBody() {
    // The ComScope lives until the body returns, so whatever it sets up for the thread covers the
    // whole callback.
    base::ComScope com;
    // busy_ is 1 exactly while the callback runs, and is written atomically so other threads can
    // read it.
    InterlockedExchange(&busy_, 1);
    if (callback_)
        callback_->Run(parameter_);
    InterlockedExchange(&busy_, 0);
    return 0;
}
