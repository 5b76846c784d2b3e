// The synchroniser's output as a copy job reads it: each line made valid
// UTF-8 and redacted, then read for the run's figures and the job's progress,
// which the page receives as JSON.
//
// Beyond not crashing: the progress's line lists stay within their bounds
// and every text in it stays valid UTF-8.
#include "diag/redaction.h"
#include "jobs/job_state.h"
#include "log_parser/line_handler.h"
#include "log_parser/log_event.h"
#include "log_parser/run_summary.h"
#include "sidecar/live_progress.h"
#include "util/json.h"
#include "util/utf8.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

using namespace qb;

namespace {

void check_texts(const std::vector<std::string>& texts, std::size_t bound)
{
    if (texts.size() > bound)
        __builtin_trap();
    for (const auto& text : texts) {
        if (!utf8::is_valid(text))
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // An odd first byte stands for a second pass that starts from near the
    // largest counts.
    std::uint64_t offset = (data[0] & 1) != 0 ? std::numeric_limits<std::uint64_t>::max() - 3 : 0;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

    auto job = jobs::new_job_state(true);
    log_parser::RunSummary summary;
    std::vector<log_parser::FolderPair> pairs;
    while (!rest.empty()) {
        auto end = rest.find('\n');
        auto raw = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        auto line = diag::redact_secrets(utf8::to_valid_lossy(raw));
        (void)log_parser::classify_imapsync_line(line);
        log_parser::parse_summary_line(summary, line);
        job->progress.with([&](jobs::JobProgress& progress) {
            log_parser::handle_imapsync_line(progress, line, pairs, offset, offset);
        });
    }
    job->progress.with([&](jobs::JobProgress& progress) {
        check_texts(progress.log_lines, jobs::max_log_lines);
        check_texts(progress.debug_log, jobs::max_debug_log_lines);
        check_texts(progress.warnings, jobs::max_warnings);
        check_texts(progress.errors, jobs::max_errors);
        check_texts({ progress.current_folder, progress.folder_counter }, 2);
    });
    for (const auto& pair : pairs) {
        if (!utf8::is_valid(pair.source) || !utf8::is_valid(pair.destination))
            __builtin_trap();
    }
    (void)to_json_text(sidecar::live_progress_json(*job));
    return 0;
}
