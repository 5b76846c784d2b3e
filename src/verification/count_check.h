#pragma once

#include "imap_client/account_config.h"
#include "imap_client/job_folder_count.h"
#include "jobs/verification_summary.h"
#include "log_parser/line_handler.h"
#include "log_parser/run_summary.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qb::verification {

// Messages per folder, by the folder's name.
using FolderCounts = std::map<std::string, std::uint64_t>;

// What the check after a migration compares.
struct CountCheckInput {
    imap_client::AccountConfig source;
    imap_client::AccountConfig destination;
    std::vector<log_parser::FolderPair> pairs;
    FolderCounts counted_before;
    std::string criteria;
    imap_client::PerFolderCriteria per_folder_criteria;
    log_parser::RunSummary summary;
};

// One folder pair's figures: the source now (S), the destination now (D) and
// the source before the run (u); each unknown when it could not be counted.
struct PairCounts {
    std::optional<std::uint64_t> source_now;
    std::optional<std::uint64_t> destination_now;
    std::optional<std::uint64_t> before;
};

// The row of one pair. Expected is the smaller of the count before the run
// and the count now: mail that arrived during the run is not expected in the
// copy, mail deleted at the source meanwhile is not demanded. Without D, or
// without both S and u, the row is "count_failed" with all numbers 0.
jobs::FolderCheck count_row(std::string name, std::string destination, const PairCounts& counts);

// When 1 <= total missing <= the synchroniser's cross-duplicate count, every
// row's missing messages count as present elsewhere (all or nothing).
void move_cross_duplicates(jobs::VerificationSummary& summary, std::uint64_t crossduplicates);

// The check after a migration: its own connections to both accounts, each
// reported folder pair counted (the source with the pass's criteria, the
// destination whole), compared with the count before the run. Blocking;
// never fails: a failure is a note or a "count_failed" row. Returns the
// finalised summary of kind "migration".
jobs::VerificationSummary count_check_blocking(const CountCheckInput& input);

} // namespace qb::verification
