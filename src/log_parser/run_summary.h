#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qb::log_parser {

// imapsync's end-of-run figures of one pass.
struct RunSummary {
    std::optional<std::uint64_t> not_copied; // the largest figure seen
    std::uint64_t crossduplicates = 0;
    std::optional<std::uint64_t> errors_detected;
};

// Takes the figure one line gives, if any (only the first rule that applies).
void parse_summary_line(RunSummary& summary, std::string_view line);

} // namespace qb::log_parser
