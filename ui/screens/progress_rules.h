// The progress window's decisions that need no window. The end-of-uninstall record (the date,
// the days of use, "uninstall_2") is in uninstall_end.h.
#pragma once

#include <string>
#include <string_view>

namespace ui {

// The address "好呀好呀" opens: the questionnaire page as the service gave it, with "http://" in
// front when it names no scheme (no "http" anywhere in it, in any case). Empty stays empty.
std::wstring QuestionnaireAddress(std::wstring_view url);

}  // namespace ui
