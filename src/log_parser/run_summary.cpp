/*
 * Collects the closing figures of a pass, one line at a time, into a summary that the caller keeps
 * between calls. Lines that match no pattern leave it unchanged.
 */
#include "log_parser/run_summary.h"

#include "log_parser/imapsync_patterns.h"
#include "log_parser/log_event.h"
#include "util/utf8.h"

#include <algorithm>

namespace qb::log_parser {

namespace {

const Regex& not_in_destination()
{
    static const Regex pattern(patterns::not_in_destination);
    return pattern;
}
const Regex& sync_not_finished()
{
    static const Regex pattern(patterns::sync_not_finished);
    return pattern;
}
const Regex& crossduplicates()
{
    static const Regex pattern(patterns::crossduplicates);
    return pattern;
}
const Regex& errors_detected()
{
    static const Regex pattern(patterns::errors_detected);
    return pattern;
}

} // namespace

void parse_summary_line(RunSummary& summary, std::string_view line)
{
    auto t = utf8::trim_white_space(line);
    auto not_copied = capture_u64(not_in_destination(), t);
    // The second wording is tried when the first gives no readable number; both feed the same
    // figure.
    if (!not_copied)
        not_copied = capture_u64(sync_not_finished(), t);
    if (not_copied) {
        // Lines may repeat the figure, so the largest stays: 3, then 5, then 0 leaves 5. A lone 0
        // still turns "not reported" into 0.
        summary.not_copied = std::max(summary.not_copied.value_or(0), *not_copied);
        return;
    }
    if (auto count = capture_u64(crossduplicates(), t)) {
        // Unlike the figure above, a later line replaces the earlier value here.
        summary.crossduplicates = *count;
        return;
    }
    if (auto count = capture_u64(errors_detected(), t))
        summary.errors_detected = *count;
}

} // namespace qb::log_parser
