#pragma once

#include "jobs/verification_summary.h"
#include "net/cancellation.h"
#include "runtime/process.h"
#include "util/guarded.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qb::jobs {

// What the pages see of the running job; every field is guarded by
// JobState::progress. Field names follow the JSON keys of the live progress.
struct JobProgress {
    std::string current_folder;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
    std::vector<std::string> log_lines;
    std::vector<std::string> debug_log;
    std::string folder_counter;
    std::optional<std::string> output_dir;
    std::uint64_t processed_messages = 0;
    std::uint64_t total_messages = 0;
    std::uint64_t transferred_bytes = 0;
    std::uint64_t elapsed_seconds = 0;
    bool finished = false;
    // The check after the job, replaced as a whole.
    std::optional<jobs::VerificationSummary> verification;
};

// The bounded line lists; call with the progress lock held.
constexpr std::size_t max_log_lines = 500;
constexpr std::size_t log_lines_trim = 100;
constexpr std::size_t max_debug_log_lines = 50'000;
constexpr std::size_t debug_log_trim = 10'000;
constexpr std::size_t max_warnings = 500;
constexpr std::size_t max_errors = 500;

void push_recent_line(JobProgress& progress, std::string line);
void push_debug_log_line(JobProgress& progress, std::string line);
void push_warning(JobProgress& progress, std::string line);
void push_error(JobProgress& progress, std::string line);

// The one job that exists at a time. Shared (std::shared_ptr) between the
// command that started it, its task, its output readers and the progress
// commands; the last holder's release kills a child still running.
struct JobState {
    // Shared on its own so that a task can hold the flag without the record.
    std::shared_ptr<std::atomic<bool>> stop_flag = std::make_shared<std::atomic<bool>>(false);
    // Cancelled by a stop: every socket the job's task watches with it is
    // shut down at once, so no read or write waits for its time-out.
    net::Cancellation network = net::Cancellation::create();
    Guarded<JobProgress> progress;
    // The imapsync child. Its own lock, so that stopping and the exit
    // clean-up never wait for progress readers; the exit clean-up only tries it.
    std::mutex child_mutex;
    std::optional<runtime::Child> child;
    Guarded<std::optional<std::chrono::system_clock::time_point>> started_at;
    // True until the job's task has ended (only the task clears it): the slot
    // is taken while it is set, a stopped job's included.
    std::atomic<bool> running;

    explicit JobState(bool initially_running)
        : running(initially_running)
    {
    }
};

std::shared_ptr<JobState> new_job_state(bool running);

// The one job slot of the application: always holds a job, an idle one
// (running false) before the first start; a job start replaces it. Owned by
// the application for the whole process.
struct JobSlot {
    Guarded<std::shared_ptr<JobState>> current { new_job_state(false) };
};

// A new reference to the current job; the lock is held only to copy it.
std::shared_ptr<JobState> current_job_handle(JobSlot& slot);

// Whole seconds since started_at; 0 without a start or when the clock went back.
std::uint64_t job_elapsed_seconds(const JobState& job);

// Moves the stored elapsed time up to job_elapsed_seconds, never down, so a
// clock set back does not make the time shown shrink. Call with the progress
// lock held.
void advance_elapsed_seconds(const JobState& job, JobProgress& progress);

} // namespace qb::jobs
