#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <stop_token>

namespace qb::app {

// The command tasks in flight, and the one stop request the application
// makes when it exits. A task that can stop part-way (a restore) polls
// stop_token(); the others are waited for. Any thread.
class CommandTasks {
public:
    // Runs `job` on the task pool, counted until it returns.
    void spawn(std::function<void()> job);

    void request_stop() { m_stop.request_stop(); }
    std::stop_token stop_token() const { return m_stop.get_token(); }

    // Waits until no task runs or `timeout` has passed; true when none runs.
    bool wait_idle(std::chrono::milliseconds timeout);
    std::size_t running() const;

private:
    std::stop_source m_stop;
    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    std::size_t m_running = 0;
};

} // namespace qb::app
