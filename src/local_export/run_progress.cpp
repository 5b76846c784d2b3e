/*
 * Forwards each message to the job's shared progress under its lock, choosing the bounded helpers
 * or a plain append by method.
 */
#include "local_export/run_progress.h"

namespace qb::local_export {

void RunProgress::log(std::string line)
{
    // The lambda holds the line by reference and moves it out, so it has to run once at most and
    // before with() returns.
    m_progress.with([&](jobs::JobProgress& progress) { jobs::push_recent_line(progress, std::move(line)); });
}

void RunProgress::debug(std::string line)
{
    m_progress.with([&](jobs::JobProgress& progress) { jobs::push_debug_log_line(progress, std::move(line)); });
}

void RunProgress::warn(std::string line)
{
    m_progress.with([&](jobs::JobProgress& progress) { progress.warnings.push_back(std::move(line)); });
}

void RunProgress::error(std::string line)
{
    m_progress.with([&](jobs::JobProgress& progress) { progress.errors.push_back(std::move(line)); });
}

void RunProgress::warn_capped(std::string line)
{
    m_progress.with([&](jobs::JobProgress& progress) { jobs::push_warning(progress, std::move(line)); });
}

} // namespace qb::local_export
