#pragma once

#include "jobs/job_state.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qb::log_parser {

// Which source folder imapsync copied into which destination folder.
struct FolderPair {
    std::string source;
    std::string destination;
    bool operator==(const FolderPair&) const = default;
};

// Applies one (already redacted) output line to the job's progress: its log
// line, debug line, counters, status word and warnings or errors, and records
// the folder pair of a folder line (the first pair per source folder wins).
// The offsets carry a second pass on from the first pass's counters.
// Call with the progress lock held.
void handle_imapsync_line(jobs::JobProgress& progress, std::string_view line, std::vector<FolderPair>& pairs,
    std::uint64_t message_offset, std::uint64_t byte_offset);

} // namespace qb::log_parser
