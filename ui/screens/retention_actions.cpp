/*
 * Writes the registry values that stop advertising: a timestamp under the product key and a zero
 * show flag under the ad key. Each key is created when absent.
 */
#include "ui/screens/retention_actions.h"

#include "base/reg_key.h"
#include "base/strings.h"
#include "product/product_info.h"

namespace ui {

void StopAdvertising(const SYSTEMTIME& now) {
    base::RegKey product;
    if (product.Create(HKEY_CURRENT_USER, product::kProductRegistryKey, KEY_SET_VALUE)) {
        // The 32-character buffer holds the 19-character stamp. A key that cannot be opened skips
        // only its own value.
        product.SetString(product::kFeedbackDateValue,
                          base::Format(32, L"%04d-%02d-%02d %02d:%02d:%02d", now.wYear, now.wMonth,
                                       now.wDay, now.wHour, now.wMinute, now.wSecond));
    }
    base::RegKey ads;
    if (ads.Create(HKEY_CURRENT_USER, product::kAdvertisingKey, KEY_SET_VALUE))
        ads.SetDword(product::kAdvertisingShowValue, 0);
}

// Reads the local clock and defers to the overload above.
void StopAdvertising() {
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    StopAdvertising(now);
}

}  // namespace ui
