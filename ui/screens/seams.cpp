#include "ui/screens/seams.h"

#include "ui/screens/silent.h"
#include "base/log.h"

namespace seams {

// The skinned message box arrives with the screens; until then the log shows what it would say.
int ShowMessage(const wchar_t* text, UINT style) {
    if (IsSilentRun())
        return -1;
    Log(L"message box: %s", text);
    return (style & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
}

}  // namespace seams
