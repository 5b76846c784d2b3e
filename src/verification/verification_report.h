#pragma once

#include "jobs/job_type.h"
#include "jobs/verification_summary.h"

#include <ctime>
#include <string>
#include <string_view>

namespace qb::verification {

// What a verification report needs besides the summary.
struct ReportContext {
    // The job's two-letter language code; anything report_texts does not
    // know gives English.
    std::string language;
    jobs::JobType job_type = jobs::JobType::migration;
    // The source account's address; the report shows it masked.
    std::string source;
    // Migration: the masked destination address, " (", its IMAP host, ")";
    // local export: the export folder's path.
    std::string destination;
    // When the caller built the context; shown and used in the file name in
    // local time.
    std::time_t created = 0;
};

// The report as plain text, every line ended by a line feed, in the context's
// language.
std::string build_verification_report(const jobs::VerificationSummary& summary, const ReportContext& context);

// The first character, "***", then the part from the first "@" on: an
// address shown in a report without giving it away.
std::string mask_address(std::string_view address);

} // namespace qb::verification
