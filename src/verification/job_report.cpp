#include "verification/job_report.h"

#include "framework/command_args.h"

#include <fmt/format.h>

#include <optional>

namespace qb::verification {

namespace {

Result<std::vector<std::string>> read_string_list(const Json& value)
{
    if (!value.is_array())
        return Error(fmt::format("invalid type: {}, expected a sequence of strings", value.type_name()));
    std::vector<std::string> items;
    for (const auto& item : value)
        items.push_back(QB_TRY(framework::read_string(item)));
    return items;
}

// The member converted by `reader`; `fallback` when it is absent, or an
// error when it is absent and there is no fallback.
template <class T>
Result<T> read_member(const Json& object, std::string_view key, const framework::JsonReader<T>& reader,
    std::optional<T> fallback = std::nullopt)
{
    auto found = object.find(key);
    if (found == object.end()) {
        if (fallback)
            return std::move(*fallback);
        return Error(fmt::format("missing field `{}`", key));
    }
    auto converted = reader(*found);
    if (!converted.ok())
        return converted.error().with_context(fmt::format("field `{}`", key));
    return converted;
}

Result<std::string> read_text(const Json& object, std::string_view key)
{
    return read_member<std::string>(object, key, framework::read_string);
}

Result<std::string> read_text_or_empty(const Json& object, std::string_view key)
{
    return read_member<std::string>(object, key, framework::read_string, std::string());
}

} // namespace

Result<JobReport> read_job_report(const Json& value)
{
    if (!value.is_object())
        return Error(fmt::format("invalid type: {}, expected struct JobReport", value.type_name()));

    JobReport report;
    report.job_type = QB_TRY(read_member<JobType>(value, "jobType", deserialize_job_type));
    report.start_time = QB_TRY(read_text(value, "startTime"));
    report.end_time = QB_TRY(read_text(value, "endTime"));
    report.source_email = QB_TRY(read_text_or_empty(value, "sourceEmail"));
    report.source_provider = QB_TRY(read_text(value, "sourceProvider"));
    report.destination_email = QB_TRY(read_text_or_empty(value, "destinationEmail"));
    report.destination_provider = QB_TRY(read_text(value, "destinationProvider"));
    report.estimated_size_bytes = QB_TRY(read_member<std::uint64_t>(value, "estimatedSizeBytes", framework::read_u64));
    report.folders_processed = QB_TRY(read_member<std::uint32_t>(value, "foldersProcessed", framework::read_u32));
    report.folders_selected = QB_TRY(
        read_member<std::vector<std::string>>(value, "foldersSelected", read_string_list, std::vector<std::string>()));
    report.messages_copied = QB_TRY(read_member<std::uint64_t>(value, "messagesCopied", framework::read_u64));
    report.warnings = QB_TRY(read_member<std::vector<std::string>>(value, "warnings", read_string_list));
    report.errors = QB_TRY(read_member<std::vector<std::string>>(value, "errors", read_string_list));
    report.source_mailbox_unmodified
        = QB_TRY(read_member<bool>(value, "sourceMailboxUnmodified", framework::read_bool));
    report.log_file_path = QB_TRY(read_text(value, "logFilePath"));
    report.app_version = QB_TRY(read_text_or_empty(value, "appVersion"));
    report.is_incremental = QB_TRY(read_member<bool>(value, "isIncremental", framework::read_bool, false));
    report.packaging = QB_TRY(read_text_or_empty(value, "packaging"));
    return report;
}

Json job_report_json(const JobReport& report)
{
    Json json = Json::object();
    json["jobType"] = job_type_name(report.job_type);
    json["startTime"] = report.start_time;
    json["endTime"] = report.end_time;
    json["sourceEmail"] = report.source_email;
    json["sourceProvider"] = report.source_provider;
    json["destinationEmail"] = report.destination_email;
    json["destinationProvider"] = report.destination_provider;
    json["estimatedSizeBytes"] = report.estimated_size_bytes;
    json["foldersProcessed"] = report.folders_processed;
    json["foldersSelected"] = report.folders_selected;
    json["messagesCopied"] = report.messages_copied;
    json["warnings"] = report.warnings;
    json["errors"] = report.errors;
    json["sourceMailboxUnmodified"] = report.source_mailbox_unmodified;
    json["logFilePath"] = report.log_file_path;
    json["appVersion"] = report.app_version;
    json["isIncremental"] = report.is_incremental;
    json["packaging"] = report.packaging;
    return json;
}

} // namespace qb::verification
