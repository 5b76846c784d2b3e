/*
 * Reads job options and local destinations from JSON through two constant tables that pair each
 * key with a struct member. The tables do the reading; the functions only pick one. The transfer
 * limit is turned into bytes separately, after reading.
 */
#include "jobs/job_options.h"

namespace qb::jobs {

namespace {

using record::field;
using record::Presence;

// Fields marked defaulted may be absent and then keep the struct's initial value, such as "all"
// for attachmentFilter; the others are required. The order matters, since the first missing field
// in it is the one reported.
constexpr record::Table job_option_fields { "JobOptions", {}, field("fullMailboxCopy", &JobOptions::full_mailbox_copy),
    field("preserveFolderStructure", &JobOptions::preserve_folder_structure),
    field("avoidDuplicates", &JobOptions::avoid_duplicates, Presence::defaulted),
    field("checkDestinationDuplicates", &JobOptions::check_destination_duplicates, Presence::defaulted),
    field("automapCommonFolders", &JobOptions::automap_common_folders),
    field("includeFolders", &JobOptions::include_folders), field("excludeFolders", &JobOptions::exclude_folders),
    field("maxTransferRateKBps", &JobOptions::max_transfer_rate_kbps, Presence::defaulted),
    field("maxMessagesPerSecond", &JobOptions::max_messages_per_second, Presence::defaulted),
    field("dryRun", &JobOptions::dry_run), field("justFolderSizes", &JobOptions::just_folder_sizes),
    field("justCreateFolders", &JobOptions::just_create_folders),
    field("skipSpamJunkTrash", &JobOptions::skip_spam_junk_trash),
    field("dateFilterAfter", &JobOptions::date_filter_after, Presence::defaulted),
    field("dateFilterBefore", &JobOptions::date_filter_before, Presence::defaulted),
    field("destinationFolderPrefix", &JobOptions::destination_folder_prefix, Presence::defaulted),
    field("attachmentFilter", &JobOptions::attachment_filter, Presence::defaulted),
    field("minSizeKB", &JobOptions::min_size_kb, Presence::defaulted),
    field("maxSizeKB", &JobOptions::max_size_kb, Presence::defaulted) };

// The format goes through local_format_codec, which maps its name to the enum.
constexpr record::Table local_destination_fields { "LocalDestinationConfig", {},
    field("folderPath", &LocalDestinationConfig::folder_path),
    field("format", &LocalDestinationConfig::format, local_format_codec),
    field("freshFolder", &LocalDestinationConfig::fresh_folder, Presence::defaulted) };

} // namespace

Result<JobOptions> read_job_options(const Json& value)
{
    return job_option_fields.read(value);
}

Result<LocalDestinationConfig> read_local_destination(const Json& value)
{
    return local_destination_fields.read(value);
}

std::optional<std::uint64_t> max_bytes_per_second(const JobOptions& options)
{
    // Only an absent limit means unlimited; a limit of 0 gives 0 bytes a second.
    if (!options.max_transfer_rate_kbps)
        return std::nullopt;
    // Widened before multiplying: 4194304 * 1024 is 2^32, which would wrap to 0 in 32 bits. In 64
    // bits the largest 32-bit rate fits.
    return std::uint64_t { *options.max_transfer_rate_kbps } * 1024;
}

} // namespace qb::jobs
