/*
 * Completes a verification summary by adding up its folder rows and deriving its status, and gives
 * out copies and the JSON form. The status depends on the fresh totals, so the rows must be filled
 * in before finalizing.
 */
#include "jobs/verification_summary.h"

#include <algorithm>

namespace qb::jobs {

namespace {

bool has_shortfall(const VerificationSummary& summary)
{
    // An absent tool_missing counts as zero. The hash failures are the summary's own figure, not a
    // sum over the folders.
    return summary.missing > 0 || summary.hash_failed > 0 || summary.tool_missing.value_or(0) > 0;
}

bool has_note(const VerificationSummary& summary)
{
    // One unchecked folder is enough, even without a note on the whole check.
    return summary.note.has_value()
        || std::any_of(summary.folders.begin(), summary.folders.end(),
            [](const FolderCheck& folder) { return folder.unchecked.has_value(); });
}

} // namespace

void finalize_verification(VerificationSummary& summary)
{
    // Reset first, so that finalizing twice does not double the totals.
    summary.expected = summary.present = summary.missing = 0;
    summary.new_during_run = summary.gone_during_run = summary.elsewhere = summary.surplus = 0;
    for (const auto& folder : summary.folders) {
        summary.expected += folder.expected;
        summary.present += folder.present;
        summary.missing += folder.missing;
        summary.new_during_run += folder.new_during_run;
        summary.gone_during_run += folder.gone_during_run;
        summary.elsewhere += folder.elsewhere;
        summary.surplus += folder.surplus;
    }

    if (has_shortfall(summary))
        summary.status = summary_status::incomplete;
    else if (has_note(summary))
        summary.status = summary_status::unchecked;
    else
        summary.status = summary_status::complete;
}

VerificationSummary clone_verification_summary(const VerificationSummary& summary)
{
    return summary;
}

Json verification_summary_json(const VerificationSummary& summary)
{
    return verification_summary_fields.write(summary);
}

} // namespace qb::jobs
