#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace qb::runtime {

// An elastic pool: a job never waits for a busy thread, because a new thread
// starts whenever all are busy (up to max_threads, then jobs queue). Threads
// idle for `idle_timeout` end. Jobs may block; that is what the pool is for.
// A job that throws is a bug: the exception is logged and swallowed so the
// pool survives.
class ThreadPool {
public:
    ThreadPool(std::string name, std::size_t max_threads, std::chrono::milliseconds idle_timeout);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void spawn(std::function<void()> job);

    // Waits until every queued and running job has finished (tests, shutdown).
    void wait_idle();

private:
    void worker_loop();

    const std::string m_name;
    const std::size_t m_max_threads;
    const std::chrono::milliseconds m_idle_timeout;

    std::mutex m_mutex;
    std::condition_variable m_work_ready;
    std::condition_variable m_all_idle;
    std::deque<std::function<void()>> m_queue;
    std::size_t m_threads = 0;
    std::size_t m_idle = 0;
    bool m_stopping = false;
};

// The application's two pools: `tasks` runs command bodies, job tasks and
// output readers; `blocking` runs file, socket and key-derivation work.
ThreadPool& tasks();
ThreadPool& blocking();

} // namespace qb::runtime
