#pragma once

#include "export_files/export_format.h"
#include "export_files/manifest.h"
#include "export_files/run_records.h"
#include "imap_client/imap_session.h"
#include "jobs/job_state.h"
#include "jobs/verification_summary.h"
#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::verification {

// The export's connection as the check uses it. The export owns it; the
// functions are called only during verify_local_copy.
struct CheckConnection {
    // The session in use now (a reconnect replaces it).
    std::function<imap_client::ImapSession&()> session;
    // The export's reconnect_session: a new session, `folder` examined again
    // when given, counted against the export's own limit. An error means the
    // connection is gone for the rest of the check.
    std::function<Result<void>(const std::optional<std::string>& folder, std::string_view cause)> reconnect;
};

// What one export run hands to the check after it. References must outlive
// the call.
struct LocalCopyCheckInput {
    CheckConnection connection;
    // One per exported folder, in export order.
    const std::vector<export_files::ExportFolderSummary>& folders;
    // The run's manifest as built so far (its hash is not computed yet).
    const export_files::ExportManifest& manifest;
    // One per message appended to an MBOX file in this run, in append order.
    const std::vector<export_files::MboxWriteRecord>& mbox_writes;
    // MBOX messages of earlier runs found in the tracking files, not re-read.
    std::uint64_t earlier_mbox_count = 0;
    export_files::ExportFormat format = export_files::ExportFormat::eml;
    std::filesystem::path export_folder;
    // For "CHECK: " lines in the debug log; none in tests that need none.
    jobs::JobState* job = nullptr;
};

// The check after a local export: every folder read again on the server
// (present, missing, gone during the run, new during the run; up to 50
// missing messages listed with subject and date over the whole check), EML
// content through verify_export_files, and each MBOX record written in this
// run read back, unquoted and hashed. Returns the finalised summary of kind
// "local"; never fails. Runs on the export's blocking thread.
jobs::VerificationSummary verify_local_copy(const LocalCopyCheckInput& input);

// The message bytes of one MBOX record of this run read back from its file
// and unquoted, or why not ("content differs", "<path>: <cause>").
Result<void> check_mbox_record(const export_files::MboxAppendRecord& record);

} // namespace qb::verification
