#include "verification/job_report.h"

#include <fmt/format.h>

namespace qb::verification {

namespace {

// The report's lists of texts: "invalid type: string, expected a sequence
// of strings" names the JSON type, not the value.
struct TextList {
    using Value = std::vector<std::string>;

    Result<Value> read(const Json& value) const
    {
        if (!value.is_array())
            return Error(fmt::format("invalid type: {}, expected a sequence of strings", value.type_name()));
        Value items;
        for (const auto& item : value)
            items.push_back(QB_TRY(record::read_string(item)));
        return items;
    }
    Json write(const Value& items) const { return items; }
};

using record::field;
using record::Presence;

// Members in any order; a required one that is absent, or any member of the
// wrong type (null included), is refused with a text naming it.
constexpr record::Table job_report_fields { "JobReport",
    { .order = record::ReadRules::Order::table, .name_fields = true },
    field("jobType", &JobReport::job_type, jobs::job_type_codec), field("startTime", &JobReport::start_time),
    field("endTime", &JobReport::end_time), field("sourceEmail", &JobReport::source_email, Presence::defaulted),
    field("sourceProvider", &JobReport::source_provider),
    field("destinationEmail", &JobReport::destination_email, Presence::defaulted),
    field("destinationProvider", &JobReport::destination_provider),
    field("estimatedSizeBytes", &JobReport::estimated_size_bytes),
    field("foldersProcessed", &JobReport::folders_processed),
    field("foldersSelected", &JobReport::folders_selected, TextList {}, Presence::defaulted),
    field("messagesCopied", &JobReport::messages_copied), field("warnings", &JobReport::warnings, TextList {}),
    field("errors", &JobReport::errors, TextList {}),
    field("sourceMailboxUnmodified", &JobReport::source_mailbox_unmodified),
    field("logFilePath", &JobReport::log_file_path), field("appVersion", &JobReport::app_version, Presence::defaulted),
    field("isIncremental", &JobReport::is_incremental, Presence::defaulted),
    field("packaging", &JobReport::packaging, Presence::defaulted) };

} // namespace

Result<JobReport> read_job_report(const Json& value)
{
    return job_report_fields.read(value);
}

Json job_report_json(const JobReport& report)
{
    return job_report_fields.write(report);
}

} // namespace qb::verification
