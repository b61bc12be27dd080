/*
 * Records the end of an uninstall: the current local time goes into a per-user registry value, and
 * the statistic carries the days of use. Days of use come from turning the install date and today
 * into whole-day counts through FILETIME and subtracting them. A missing or malformed install date
 * gives 0 days.
 */
#include "ui/screens/uninstall_end.h"

#include <cstdio>

#include "base/reg_key.h"
#include "base/strings.h"
#include "product/product_info.h"
#include "report/statistic.h"

namespace {

constexpr wchar_t kDateFormat[] = L"%04d-%02d-%02d %02d:%02d:%02d";

// Days since 1601-01-01 of a local calendar date.
bool DayNumber(int year, int month, int day, LONGLONG& number) {
    SYSTEMTIME midnight = {};
    midnight.wYear = static_cast<WORD>(year);
    midnight.wMonth = static_cast<WORD>(month);
    midnight.wDay = static_cast<WORD>(day);
    FILETIME file = {};
    // An impossible date, such as month 13, fails the conversion, and DaysOfUse then returns 0.
    if (!SystemTimeToFileTime(&midnight, &file))
        return false;
    ULARGE_INTEGER value = {{file.dwLowDateTime, file.dwHighDateTime}};
    // FILETIME counts 100 ns ticks, so dividing by 10^7 × 86400 gives whole days. For example,
    // 864000000000 ticks is day 1.
    number = static_cast<LONGLONG>(value.QuadPart / (10000000ULL * 86400ULL));
    return true;
}

}  // namespace

std::wstring ReadInstallDate() {
    std::wstring date;
    if (!base::ReadRegString(HKEY_LOCAL_MACHINE, product::kAppPathsKey, L"InstallDate", date,
                             base::RegView::k32)) {
        date.clear();
    }
    return date;
}

int DaysOfUse(const std::wstring& installDate, const SYSTEMTIME& today) {
    int year, month, day, hour, minute, second;
    // All six fields must parse; a value with the date but no time yields 3 and counts as 0 days.
    if (installDate.empty() || swscanf(installDate.c_str(), kDateFormat, &year, &month, &day, &hour,
                                       &minute, &second) != 6) {
        return 0;
    }
    LONGLONG installDay = 0, todayNumber = 0;
    if (!DayNumber(year, month, day, installDay) ||
        !DayNumber(today.wYear, today.wMonth, today.wDay, todayNumber)) {
        return 0;
    }
    // Times of day are dropped, so the result is a count of calendar days. It is negative when the
    // install day lies after today.
    return static_cast<int>(todayNumber - installDay);
}

void RecordUninstallEnd(const std::wstring& installDate) {
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    base::RegKey key;
    // If the key cannot be created or opened, only the stored date is lost; the report below is
    // still sent.
    if (key.Create(HKEY_CURRENT_USER, L"Software\\KestiWallPaperEver", KEY_SET_VALUE)) {
        key.SetString(L"unistdate", base::Format(32, kDateFormat, now.wYear, now.wMonth, now.wDay,
                                                 now.wHour, now.wMinute, now.wSecond));
    }
    // The same `now` feeds both the stored date and the day count.
    report::ReportUninstallFinished(DaysOfUse(installDate, now), installDate);
}
