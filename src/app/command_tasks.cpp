/*
 * Runs command jobs on the shared thread pool and counts the unfinished ones, so that the exit can
 * wait for them with a time limit.
 */
#include "app/command_tasks.h"

#include "runtime/thread_pool.h"

namespace qb::app {

void CommandTasks::spawn(std::function<void()> job)
{
    {
        // Counted before the pool has the job; otherwise wait_idle could see zero while it is
        // still queued.
        std::scoped_lock lock(m_mutex);
        ++m_running;
    }
    runtime::tasks().spawn([this, job = std::move(job)] {
        // The count drops even when the job throws (the pool swallows it).
        struct Leave {
            CommandTasks& tasks;
            ~Leave()
            {
                std::scoped_lock lock(tasks.m_mutex);
                if (--tasks.m_running == 0)
                    tasks.m_idle.notify_all();
            }
        } leave { *this };
        job();
    });
}

bool CommandTasks::wait_idle(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, timeout, [this] { return m_running == 0; });
}

std::size_t CommandTasks::running() const
{
    std::scoped_lock lock(m_mutex);
    return m_running;
}

} // namespace qb::app
