/*
 * Maps the six tick states to report reason ids and passes them to the report module's upload,
 * with the suggestion and the full path of the main executable.
 */
#include "ui/screens/questionnaire_rules.h"

#include "base/path.h"
#include "product/product_info.h"
#include "report/uninstall_reasons.h"

namespace ui {

// Box i maps to report::kFirstReasonId + i. Ticks at index 0 and 2 give the first id and the first
// id + 2, and no ticks give an empty vector.
std::vector<int> CheckedReasonIds(const ReasonChecks& checked) {
    std::vector<int> ids;
    for (size_t i = 0; i < checked.size(); ++i) {
        if (checked[i])
            ids.push_back(report::kFirstReasonId + static_cast<int>(i));
    }
    return ids;
}

std::wstring ReasonList(const ReasonChecks& checked) {
    return report::ReasonText(CheckedReasonIds(checked));
}

bool SendQuestionnaireAnswers(CPendingHttpTask& pending, IHttpTaskCallback* owner,
                              const ReasonChecks& checked, std::wstring_view suggestion,
                              const std::wstring& installDir) {
    // An empty install directory passes an empty path on, rather than a bare file name.
    std::wstring mainExecutable =
        installDir.empty() ? std::wstring() : path::Join(installDir, product::kMainExecutable);
    return report::PostUninstallReasons(pending, owner, CheckedReasonIds(checked), suggestion,
                                        mainExecutable);
}

}  // namespace ui
