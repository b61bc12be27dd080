#include "ui/screens/seams.h"

#include "base/log.h"

namespace seams {

// Without the screens nobody can confirm an interactive uninstall, so nothing is removed.
int RunScreens(const std::wstring&, int) {
    Log(L"the uninstall screens are not part of this build; nothing was removed");
    return 0;
}

}  // namespace seams
