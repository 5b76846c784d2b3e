/*
 * Runs queued jobs on detached threads that are started on demand up to a limit and end after
 * idling for the timeout. One mutex guards the queue and the thread counts, and it is released
 * while a job runs, so a job may itself call spawn().
 */
#include "runtime/thread_pool.h"

#include <cstdio>
#include <exception>
#include <thread>

namespace qb::runtime {

ThreadPool::ThreadPool(std::string name, std::size_t max_threads, std::chrono::milliseconds idle_timeout)
    : m_name(std::move(name))
    , m_max_threads(max_threads)
    , m_idle_timeout(idle_timeout)
{
}

ThreadPool::~ThreadPool()
{
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    m_work_ready.notify_all();
    // The threads are detached, so this count stands in for a join; jobs still queued run first.
    m_all_idle.wait(lock, [this] { return m_threads == 0; });
}

void ThreadPool::spawn(std::function<void()> job)
{
    std::scoped_lock lock(m_mutex);
    m_queue.push_back(std::move(job));
    // A woken thread counts as idle until it retakes the lock, hence the comparison with the queue
    // length: with one idle thread, a second quick spawn sees 1 < 2 and starts another.
    if (m_idle >= m_queue.size() || m_threads >= m_max_threads) {
        m_work_ready.notify_one();
        return;
    }
    ++m_threads;
    std::thread([this] { worker_loop(); }).detach();
}

void ThreadPool::wait_idle()
{
    std::unique_lock lock(m_mutex);
    m_all_idle.wait(lock, [this] { return m_queue.empty() && m_idle == m_threads; });
}

void ThreadPool::worker_loop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_queue.empty()) {
            ++m_idle;
            m_all_idle.notify_all();
            bool woke = m_work_ready.wait_for(lock, m_idle_timeout, [this] { return !m_queue.empty() || m_stopping; });
            --m_idle;
            // A job that arrives just as the timeout expires is still taken, because wait_for
            // returns the predicate's final value.
            if (!woke || m_queue.empty())
                break;
        }
        auto job = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        try {
            job();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "internal error in %s pool: %s\n", m_name.c_str(), error.what());
        } catch (...) {
            std::fprintf(stderr, "internal error in %s pool: unknown exception\n", m_name.c_str());
        }
        job = nullptr; // release captured state before taking the lock again
        lock.lock();
    }
    --m_threads;
    m_all_idle.notify_all();
}

// The two application pools are never destroyed: a job still blocked in a
// socket read at exit must not hold the process back.
ThreadPool& tasks()
{
    static ThreadPool& pool = *new ThreadPool("tasks", 256, std::chrono::seconds(10));
    return pool;
}

ThreadPool& blocking()
{
    static ThreadPool& pool = *new ThreadPool("blocking", 512, std::chrono::seconds(10));
    return pool;
}

} // namespace qb::runtime
