/*
 * Keeps the silent flag in one file-local boolean, false until SetSilentRun is called.
 */
#include "ui/screens/silent.h"

namespace {

bool g_silent = false;

}  // namespace

void SetSilentRun(bool silent) {
    g_silent = silent;
}

bool IsSilentRun() {
    return g_silent;
}
