// What the start-up sequence needs from parts of the program that this build does not have
// yet: the main window's screens. Each answers the way that is right until its part arrives (see
// seams.cpp).
#pragma once

#include <windows.h>

#include <string>

namespace seams {

// The retention, questionnaire and progress screens; returns when they are done.
int RunScreens(const std::wstring& commandLine, int show);

}  // namespace seams
