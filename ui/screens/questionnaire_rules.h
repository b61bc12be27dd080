// The exit questionnaire's answers without its window: which reasons the ticked boxes stand for
// and the upload that carries them with the user's suggestion.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "report/http_library.h"

namespace ui {

// The six reason boxes, in id order (1000 to 1005).
inline constexpr size_t kReasonBoxes = 6;
using ReasonChecks = std::array<bool, kReasonBoxes>;

// The ids of the ticked boxes, increasing.
std::vector<int> CheckedReasonIds(const ReasonChecks& checked);
// The reason list the upload carries: "11|13|16" for the first, third and sixth box.
std::wstring ReasonList(const ReasonChecks& checked);

// Starts the upload of the answers as `pending`, `owner` hearing its end; the product's version
// is taken from kestiwp.exe in `installDir`. False when nothing was sent.
bool SendQuestionnaireAnswers(CPendingHttpTask& pending, IHttpTaskCallback* owner,
                              const ReasonChecks& checked, std::wstring_view suggestion,
                              const std::wstring& installDir);

}  // namespace ui
