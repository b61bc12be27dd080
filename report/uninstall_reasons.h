// The exit questionnaire's answers, posted to the product's web service: the reasons ticked and
// the user's own words. The questionnaire owns the pending request and hears its end; nothing
// waits for it and nothing depends on the reply.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/http_library.h"

namespace report {

// The ids of the questionnaire's reason boxes.
inline constexpr int kFirstReasonId = 1000;
inline constexpr int kLastReasonId = 1005;
// The longest suggestion read from the questionnaire's edit box.
inline constexpr size_t kSuggestionChars = 260;

// "11|14": each reason id minus 989, in increasing order, each once; ids outside the range are
// left out (and logged). Empty when nothing is ticked.
std::wstring ReasonText(std::vector<int> reasonIds);
// The suggestion behind the product's tag, white space trimmed at both ends of the whole.
std::wstring SuggestText(std::wstring_view suggestion);

// Starts the POST of "reason", "suggest" (UTF-8), "appver" (the version of `mainExecutable`),
// "modever" (this program's version) and "mid" as `pending`, with `owner` as its callback.
// False when nothing was sent (no library, no task).
bool PostUninstallReasons(CPendingHttpTask& pending, IHttpTaskCallback* owner,
                          const std::vector<int>& reasonIds, std::wstring_view suggestion,
                          const std::wstring& mainExecutable);
// The owner's Notify: on the final event of the pending upload, reads the reply (for the log
// only) and releases the task. True when the event was that one.
bool FinishUninstallReasons(CPendingHttpTask& pending, IHttpTask* task, const HttpTaskEvent* event);

}  // namespace report
