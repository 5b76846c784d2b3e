#pragma once

#include "sidecar/copy_job.h"
#include "verification/verification_summary.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qb::verification {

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
FolderCheck count_row(std::string name, std::string destination, const PairCounts& counts);

// When 1 <= total missing <= the synchroniser's cross-duplicate count, every
// row's missing messages count as present elsewhere (all or nothing).
void move_cross_duplicates(VerificationSummary& summary, std::uint64_t crossduplicates);

// The check after a migration: its own connections to both accounts, each
// reported folder pair counted (the source with the pass's criteria, the
// destination whole), compared with the count before the run. Blocking;
// never fails: a failure is a note or a "count_failed" row. Returns the
// finalised summary of kind "migration".
VerificationSummary count_check_blocking(const sidecar::CountCheckInput& input);

} // namespace qb::verification
