#pragma once

#include "util/json.h"
#include "util/record.h"
#include "util/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qb::jobs {

// The options of a job as the main page sends them. Optional sizes and rates
// are none when absent or null.
struct JobOptions {
    bool full_mailbox_copy = false;
    bool preserve_folder_structure = false;
    bool avoid_duplicates = false;
    bool check_destination_duplicates = false;
    bool automap_common_folders = false;
    std::vector<std::string> include_folders;
    std::vector<std::string> exclude_folders;
    std::optional<std::uint32_t> max_transfer_rate_kbps;
    std::optional<std::uint32_t> max_messages_per_second;
    bool dry_run = false;
    bool just_folder_sizes = false;
    bool just_create_folders = false;
    bool skip_spam_junk_trash = false;
    std::optional<std::string> date_filter_after;
    std::optional<std::string> date_filter_before;
    std::optional<std::string> destination_folder_prefix;
    std::string attachment_filter = "all";
    std::optional<std::uint32_t> min_size_kb;
    std::optional<std::uint32_t> max_size_kb;
};

// The download limit `max_transfer_rate_kbps` (KiB a second) in bytes a
// second; none without a limit.
std::optional<std::uint64_t> max_bytes_per_second(const JobOptions& options);

// "mbox" writes one MBOX file per folder; "eml" and "pst" one file per message.
enum class LocalFormat { eml, mbox, pst };

// A format's JSON form: its name, or an object whose only key names it and
// holds null.
inline constexpr record::Variants<LocalFormat, 3> local_format_codec { "LocalFormat",
    { { { "eml", LocalFormat::eml }, { "mbox", LocalFormat::mbox }, { "pst", LocalFormat::pst } } } };

struct LocalDestinationConfig {
    std::string folder_path;
    LocalFormat format = LocalFormat::eml;
    std::optional<bool> fresh_folder;
};

// Record readers. Errors are the reason texts: "missing field `dryRun`" (the
// first missing one in field order), "invalid type: ..., expected ...",
// "unknown variant ..."; keys a record does not know are ignored.
Result<JobOptions> read_job_options(const Json& value);
Result<LocalDestinationConfig> read_local_destination(const Json& value);

} // namespace qb::jobs
