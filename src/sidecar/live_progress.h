#pragma once

#include "jobs/job_state.h"
#include "util/json.h"

namespace qb::sidecar {

// A snapshot of the job's progress as the pages poll it. While the job runs,
// the elapsed time is advanced and stored back first; a finished job's time
// stays fixed.
Json live_progress_json(jobs::JobState& job);

// Command: the current (or last) job's progress; never fails.
Json get_live_progress(jobs::JobSlot& slot);

} // namespace qb::sidecar
