// Fixtures of the skinned window tests: GDI+ and the skin for the whole run (as the uninstaller
// has them), a message pump, a window that records what the screens post to it, and the finding
// of a modal dialog from another thread.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/message_pump.h"

namespace screens_test {

// Dispatches what is queued for this thread for `ms` milliseconds (at least once).
inline void Pump(DWORD ms = 0) {
    test_support::PumpFor(ms);
}
using test_support::PumpUntil;

// A plain top-level window standing for the main window or a form's host: it records the
// messages in `watched` (message, wParam, lParam), in order of arrival.
class RecordingWindow {
  public:
    explicit RecordingWindow(std::vector<UINT> watched, RECT place = {100, 80, 300, 200});
    ~RecordingWindow();
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;

    struct Message {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        bool operator==(const Message&) const = default;
    };
    HWND Hwnd() const { return hwnd_; }
    const std::vector<Message>& Received() const { return received_; }

  private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    HWND hwnd_ = nullptr;
    std::vector<UINT> watched_;
    std::vector<Message> received_;
};

// The visible dialog (class "#32770") of this process, waiting at most `ms`; null when none came.
HWND WaitForDialog(DWORD ms);

// The messages a left click at (x, y) of the client area brings, posted.
void PostClick(HWND window, int x, int y);

// The window's rectangle on the screen and its client size.
RECT WindowRect(HWND window);
SIZE ClientSize(HWND window);

}  // namespace screens_test
