#pragma once

#include "framework/application.h"
#include "imap_client/account_config.h"
#include "util/json.h"
#include "util/result.h"
#include "verification/job_type.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qb::sidecar {

// The options of a job as the main page sends them (camel-case keys, as on
// the wire). Optional sizes and rates are none when absent or null.
struct JobOptions {
    bool fullMailboxCopy = false;
    bool preserveFolderStructure = false;
    bool avoidDuplicates = false;
    bool checkDestinationDuplicates = false;
    bool automapCommonFolders = false;
    std::vector<std::string> includeFolders;
    std::vector<std::string> excludeFolders;
    std::optional<std::uint32_t> maxTransferRateKBps;
    std::optional<std::uint32_t> maxMessagesPerSecond;
    bool dryRun = false;
    bool justFolderSizes = false;
    bool justCreateFolders = false;
    bool skipSpamJunkTrash = false;
    std::optional<std::string> dateFilterAfter;
    std::optional<std::string> dateFilterBefore;
    std::optional<std::string> destinationFolderPrefix;
    std::string attachmentFilter = "all";
    std::optional<std::uint32_t> minSizeKB;
    std::optional<std::uint32_t> maxSizeKB;
};

// "mbox" writes one MBOX file per folder; "eml" and "pst" one file per message.
enum class LocalFormat { eml, mbox, pst };

struct LocalDestinationConfig {
    std::string folderPath;
    LocalFormat format = LocalFormat::eml;
    std::optional<bool> freshFolder;
};

// Record readers. Errors are the reason texts: "missing field `dryRun`" (the
// first missing one in field order), "invalid type: ..., expected ...",
// "unknown variant ..."; keys a record does not know are ignored.
Result<JobOptions> read_job_options(const Json& value);
Result<LocalDestinationConfig> read_local_destination(const Json& value);
// A string, or an object whose only key names the value and holds null.
Result<LocalFormat> read_local_format(const Json& value);

// Command argument readers: "command {} expected a value for key {} but the
// IPC call used a bytes payload", "command {} missing required key {}" and
// "invalid args `{}` for command `{}`: {}" around the record reader's reason.
Result<std::optional<imap_client::AccountConfig>> ipc_arg_optional_account(
    const framework::CommandCall& call, std::string_view key);
Result<std::optional<LocalDestinationConfig>> ipc_arg_local_destination(
    const framework::CommandCall& call, std::string_view key);
Result<verification::JobType> ipc_arg_job_type(const framework::CommandCall& call, std::string_view key);
Result<JobOptions> ipc_arg_job_options(const framework::CommandCall& call, std::string_view key);

} // namespace qb::sidecar
