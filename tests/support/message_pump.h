// Serving the calling thread's window messages in a test, as the program's UI thread would.
#pragma once

#include <windows.h>

#include <functional>

namespace test_support {

// Dispatches every message waiting for the calling thread, and returns when none is left.
void PumpMessages();
// Dispatches messages for `ms` milliseconds (everything waiting at least once, also for 0).
void PumpFor(DWORD ms);
// Dispatches messages until `done()` holds; false when `timeoutMs` passed first.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000);

}  // namespace test_support
