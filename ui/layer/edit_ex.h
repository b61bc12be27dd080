// CEditEx: a single-line system EDIT, subclassed. While empty it shows a grey hint; it tells its
// parent about every typed character (WM_EDIT_CHAR), swallows Enter, and hides itself when it
// loses the focus while empty, so that a hint drawn in the window's own image shows through.
#pragma once

#include <windows.h>

#include <string>

class CEditEx;

// Posted to the parent for every WM_CHAR: wParam the edit's handle, lParam 0.
constexpr UINT WM_EDIT_CHAR = 0x2B10;

// Told when Enter is pressed in an edit.
class IEditKeyListener {
  public:
    virtual void OnEditEnter(CEditEx* edit) = 0;

  protected:
    ~IEditKeyListener() = default;
};

class CEditEx {
  public:
    // WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN
    static constexpr DWORD kStyle = 0x56000000;
    // The hint's colour.
    static constexpr COLORREF kHintColor = 0xD7D7D7;

    CEditEx() = default;
    virtual ~CEditEx();
    CEditEx(const CEditEx&) = delete;
    CEditEx& operator=(const CEditEx&) = delete;

    // Creates the EDIT child (kStyle plus `editStyle`, e.g. ES_AUTOHSCROLL) and subclasses it;
    // null on failure. The screen sets the font with WM_SETFONT afterwards.
    HWND Create(HWND parent, const RECT& rect, int id, DWORD editStyle = ES_AUTOHSCROLL);
    // Subclasses an EDIT that exists already. False when it is subclassed or not a window.
    bool SubclassWindow(HWND edit);
    void DestroyWindow();

    // Stores the hint and whether it shows while focused, and repaints.
    void SetHint(const std::wstring& hint, int hintWhileFocused);
    const std::wstring& GetHint() const { return hint_; }
    void SetKeyListener(IEditKeyListener* listener) { keyListener_ = listener; }
    HWND Hwnd() const { return hwnd_; }
    std::wstring GetText() const;
    // True when the hint (not the system edit) paints the window now.
    bool ShowsHint() const;

    // The edit's own message handling; TRUE when handled (result set), else the system edit
    // gets the message.
    virtual BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                      LRESULT& result, DWORD mapId = 0);
    virtual void OnFinalMessage(HWND) {}

  private:
    static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // The system edit's own handling.
    LRESULT CallEdit(UINT msg, WPARAM wParam, LPARAM lParam);
    void Unsubclass();
    LRESULT OnPaint();
    LRESULT OnChar(WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnSetFocus(WPARAM wParam, LPARAM lParam);
    void OnKillFocus();

    HWND hwnd_ = nullptr;
    WNDPROC editProc_ = nullptr;
    std::wstring hint_;
    int hintWhileFocused_ = 0;
    IEditKeyListener* keyListener_ = nullptr;
};
