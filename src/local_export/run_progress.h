#pragma once

#include "jobs/job_state.h"
#include "util/guarded.h"

#include <string>
#include <utility>

namespace qb::local_export {

// The export's view of the job's live progress: each call takes the progress
// lock for one short update. `progress` must outlive the object.
class RunProgress {
public:
    explicit RunProgress(Guarded<jobs::JobProgress>& progress)
        : m_progress(progress)
    {
    }

    // logLines, bounded by push_recent_line.
    void log(std::string line);
    // debugLog, bounded by push_debug_log_line.
    void debug(std::string line);
    // warnings and errors, appended without the 500-entry cap.
    void warn(std::string line);
    void error(std::string line);
    // warnings through push_warning (dropped once 500 are held).
    void warn_capped(std::string line);

    template <class F>
    void update(F&& change)
    {
        m_progress.with(std::forward<F>(change));
    }

private:
    Guarded<jobs::JobProgress>& m_progress;
};

} // namespace qb::local_export
