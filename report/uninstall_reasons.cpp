/*
 * Turns the exit questionnaire's ticked boxes and typed suggestion into the form fields of one
 * POST, then handles that request's end. PostUninstallReasons builds the reason list with
 * ReasonText and the tagged suggestion with SuggestText. It adds both version texts and the mid,
 * and starts the request in the caller's pending slot. The owner then hands each event of that
 * task to FinishUninstallReasons, which only logs the outcome.
 */
#include "report/uninstall_reasons.h"

#include <algorithm>

#include "base/log.h"
#include "base/path.h"
#include "base/strings.h"
#include "report/endpoints.h"
#include "report/json_reply.h"
#include "report/statistic.h"

namespace report {
namespace {

// The tag the service files the suggestion under.
constexpr wchar_t kSuggestTag[] = L"【Kesti】";
// A reason's number on the wire is its box id minus this (1000 gives 11).
constexpr int kReasonIdOffset = 989;
constexpr size_t kMidChars = 260;

}  // namespace

std::wstring ReasonText(std::vector<int> reasonIds) {
    // std::unique only drops adjacent repeats, so sorting comes first: {1003, 1000, 1003} becomes
    // {1000, 1003}, which gives "11|14".
    std::sort(reasonIds.begin(), reasonIds.end());
    reasonIds.erase(std::unique(reasonIds.begin(), reasonIds.end()), reasonIds.end());
    std::wstring text;
    for (int id : reasonIds) {
        if (id < kFirstReasonId || id > kLastReasonId) {
            Log(L"uninstall reason id %d out of range, left out", id);
            continue;
        }
        if (!text.empty())
            text += L'|';
        text += std::to_wstring(id - kReasonIdOffset);
    }
    return text;
}

std::wstring SuggestText(std::wstring_view suggestion) {
    return base::Trim(kSuggestTag + std::wstring(suggestion));
}

bool PostUninstallReasons(CPendingHttpTask& pending, IHttpTaskCallback* owner,
                          const std::vector<int>& reasonIds, std::wstring_view suggestion,
                          const std::wstring& mainExecutable) {
    std::wstring reason = ReasonText(reasonIds);
    // The suggestion is cut to kSuggestionChars before the tag is added, so the tag never counts
    // against that limit.
    std::wstring suggest = SuggestText(suggestion.substr(0, kSuggestionChars));
    if (reason.empty() && suggest.empty())
        return false;
    std::wstring appver, modever;
    FileVersionText(mainExecutable, appver);
    FileVersionText(path::ModulePath(), modever);
    wchar_t mid[kMidChars] = {};
    CStatistic::Instance()->GetMid(mid, kMidChars);
    std::vector<HttpField> fields = {
        HttpField::Wide(L"reason", reason), HttpField::Narrow(L"suggest", base::ToUtf8(suggest)),
        HttpField::Wide(L"appver", appver), HttpField::Wide(L"modever", modever),
        HttpField::Wide(L"mid", mid),
    };
    return StartHttpRequest(pending, owner, kHttpPost, WebServiceUrl() + kAddUninstallReasonPath,
                            fields);
}

bool FinishUninstallReasons(CPendingHttpTask& pending, IHttpTask* task,
                            const HttpTaskEvent* event) {
    // A null result means this event is not the upload's final one, so it is left to the owner's
    // other handling.
    HttpTaskPtr mine = pending.TakeFinished(task, event);
    if (!mine)
        return false;
    if (event->status == kHttpTaskSucceeded) {
        // The body is parsed only on success and only for the log line; a failed upload is logged
        // and dropped.
        ServiceReply reply = ReadServiceReply(std::string_view(event->body, event->bodyLength));
        Log(L"uninstall reasons reply errno=%d", reply.errorCode);
    } else {
        Log(L"uninstall reasons not delivered");
    }
    return true;
}

}  // namespace report
