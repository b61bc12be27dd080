// What other programs and a second start of this one know of the main window: its class name
// and the message that brings it to the front.
#pragma once

#include <windows.h>

constexpr UINT WM_ACTIVATE_SCREEN = 0x1400;
constexpr wchar_t kMainWindowClass[] = L"KestiWallPaperSetupMainWnd";
