// What other programs and a second start of this one know of the main window: its class name
// and the message that brings it to the front; and the message with which every other screen
// tells the main window that it is done.
#pragma once

#include <windows.h>

constexpr UINT WM_ACTIVATE_SCREEN = 0x1400;
constexpr wchar_t kMainWindowClass[] = L"KestiWallPaperSetupMainWnd";

// Posted to the main window when a screen ends: wParam says which (2 a tip window was closed,
// 3 the questionnaire goes on to the uninstall, 4 the uninstall is over), lParam its answer.
constexpr UINT WM_UNINSTALL_FLOW = WM_USER + 100;
