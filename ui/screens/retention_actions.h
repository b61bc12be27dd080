// What the main window's "解决问题" does beside opening a tip window, for the options that change
// the product's settings.
#pragma once

#include <windows.h>

namespace ui {

// The user asked for no more advertising: records `now` (local time) as
// HKCU\Software\KestiWallPaper "fbdata" ("YYYY-MM-DD hh:mm:ss") and switches the product's ad
// component off (HKCU\SOFTWARE\Tovan Inc.\Nuvix_bizhi "show" = 0). Failures are ignored.
void StopAdvertising(const SYSTEMTIME& now);
// The same at the current local time.
void StopAdvertising();

}  // namespace ui
