// What other programs and a second start of this one know of the main window: its class name
// and the message that brings it to the front; and the message with which every other screen
// tells the main window that it is done.
#pragma once

#include <windows.h>

constexpr UINT WM_ACTIVATE_SCREEN = 0x1400;
constexpr wchar_t kMainWindowClass[] = L"KestiWallPaperSetupMainWnd";

// Posted to the main window by the screen that finished: wParam names the screen (below),
// lParam says how it ended.
constexpr UINT WM_UNINSTALL_FLOW = WM_USER + 100;  // 1124

// wParam of WM_UNINSTALL_FLOW.
enum UninstallFlowScreen : WPARAM {
    kFlowTipWindow = 2,      // a retention tip window closed (lParam 0)
    kFlowQuestionnaire = 3,  // lParam 1: uninstall; 0: cancel
    kFlowProgress = 4,       // the uninstall is over (lParam 0)
};
