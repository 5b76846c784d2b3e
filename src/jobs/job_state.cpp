/*
 * Keeps the line lists of a job's progress within bounds, hands out shared references to the
 * current job, and works out its running time. Logs drop their oldest lines when full, while
 * warnings and errors keep the first ones and ignore the rest.
 */
#include "jobs/job_state.h"

#include <algorithm>

namespace qb::jobs {

namespace {

void append_with_trim(std::vector<std::string>& lines, std::string line, std::size_t limit, std::size_t trim)
{
    // Trimming in blocks makes the costly erase at the front rare: 500 log lines become 400, then
    // 401 with the new one. `trim` must not exceed the number of lines held.
    if (lines.size() >= limit)
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(trim));
    lines.push_back(std::move(line));
}

void append_below_limit(std::vector<std::string>& lines, std::string line, std::size_t limit)
{
    if (lines.size() < limit)
        lines.push_back(std::move(line));
}

} // namespace

void push_recent_line(JobProgress& progress, std::string line)
{
    append_with_trim(progress.log_lines, std::move(line), max_log_lines, log_lines_trim);
}

void push_debug_log_line(JobProgress& progress, std::string line)
{
    append_with_trim(progress.debug_log, std::move(line), max_debug_log_lines, debug_log_trim);
}

void push_warning(JobProgress& progress, std::string line)
{
    append_below_limit(progress.warnings, std::move(line), max_warnings);
}

void push_error(JobProgress& progress, std::string line)
{
    append_below_limit(progress.errors, std::move(line), max_errors);
}

std::shared_ptr<JobState> current_job_handle(JobSlot& slot)
{
    return slot.current.copy();
}

std::shared_ptr<JobState> new_job_state(bool running)
{
    return std::make_shared<JobState>(running);
}

std::uint64_t job_elapsed_seconds(const JobState& job)
{
    auto started = job.started_at.copy();
    if (!started)
        return 0;
    auto elapsed = std::chrono::system_clock::now() - *started;
    // Checked before the cast, which would turn a negative time into a huge unsigned number.
    if (elapsed.count() < 0)
        return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
}

void advance_elapsed_seconds(const JobState& job, JobProgress& progress)
{
    // With 90 stored and 30 computed, 90 stays.
    progress.elapsed_seconds = std::max(progress.elapsed_seconds, job_elapsed_seconds(job));
}

} // namespace qb::jobs
