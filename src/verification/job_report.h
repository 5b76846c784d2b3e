#pragma once

#include "jobs/job_type.h"
#include "util/json.h"
#include "util/result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qb::verification {

// What the main page tells about a finished job, to be rendered as a report.
struct JobReport {
    jobs::JobType job_type = jobs::JobType::migration;
    std::string start_time; // RFC 3339, as the page sent it
    std::string end_time; // RFC 3339, as the page sent it
    std::string source_email;
    std::string source_provider; // usually the IMAP host; "generic" or "" when unknown
    std::string destination_email;
    // Migration: the destination's server; backup or archive: where the export went.
    std::string destination_provider;
    std::uint64_t estimated_size_bytes = 0; // bytes transferred
    std::uint32_t folders_processed = 0;
    std::vector<std::string> folders_selected;
    std::uint64_t messages_copied = 0;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
    bool source_mailbox_unmodified = false;
    std::string log_file_path;
    std::string app_version;
    bool is_incremental = false;
    std::string packaging;
};

// Reads the page's record: members in any order, unknown ones ignored. A
// required member that is absent, or any member of the wrong type (null
// included), is refused with a text naming it.
Result<JobReport> read_job_report(const Json& value);

// The record's JSON form: all 18 members, in their fixed order.
Json job_report_json(const JobReport& report);

} // namespace qb::verification
