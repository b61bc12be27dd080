// The retention tip windows that "解决问题" opens on the main window. Stand-in until the tip
// windows themselves arrive: the base class the main window holds them by, and a factory that
// makes none yet.
#pragma once

#include <windows.h>

#include <memory>

#include "ui/layer/layer_window.h"

class CBaseTipWnd : public CLayerWindowBase<CBaseTipWnd>, public IBaseWnd {
  public:
    ~CBaseTipWnd() override = default;
};

// The tip window of an option index (0 advertising, 1 lost beans, 2 paid wallpapers, 3 call
// back); null for any other index.
std::unique_ptr<CBaseTipWnd> CreateTipWindow(int selectedOption);
