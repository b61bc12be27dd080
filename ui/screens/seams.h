// What the start-up sequence needs from parts of the program that this build does not have
// yet: the skinned message box. Each answers the way that is right until its part arrives (see
// seams.cpp).
#pragma once

#include <windows.h>

namespace seams {

// The skinned message box; answers -1 at once in a silent run.
int ShowMessage(const wchar_t* text, UINT style);

}  // namespace seams
