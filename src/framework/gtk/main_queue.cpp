/*
 * Batches posted jobs into one main-loop source: the first post schedules drain, later posts join
 * its queue, and close cancels what has not run.
 */
#include "framework/gtk/main_queue.h"

#include <glib.h>

namespace qb::framework::gtk {

std::shared_ptr<MainQueue> MainQueue::create()
{
    return std::shared_ptr<MainQueue>(new MainQueue());
}

MainQueue::~MainQueue() = default;

bool MainQueue::post(std::function<void()> job)
{
    std::scoped_lock lock(m_mutex);
    if (m_closed)
        return false;
    m_jobs.push_back(std::move(job));
    if (!m_source) {
        // The idle source holds a reference, so the queue outlives it.
        auto* self = new std::shared_ptr<MainQueue>(shared_from_this());
        // The lock is still held, so drain cannot clear m_source before the id is stored here.
        m_source = g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::drain, self,
            [](gpointer data) { delete static_cast<std::shared_ptr<MainQueue>*>(data); });
    }
    return true;
}

int MainQueue::drain(void* data)
{
    auto& self = **static_cast<std::shared_ptr<MainQueue>*>(data);
    std::deque<std::function<void()>> jobs;
    {
        std::scoped_lock lock(self.m_mutex);
        jobs.swap(self.m_jobs);
        self.m_source = 0;
    }
    // Jobs run unlocked, so one may call post, which schedules a new source, or close, which ends
    // this loop.
    for (auto& job : jobs) {
        {
            std::scoped_lock lock(self.m_mutex);
            if (self.m_closed)
                break;
        }
        job();
    }
    return G_SOURCE_REMOVE;
}

void MainQueue::close()
{
    // Declared before the lock, so the jobs are destroyed after it is released and their
    // destructors may post.
    std::deque<std::function<void()>> dropped;
    std::scoped_lock lock(m_mutex);
    m_closed = true;
    dropped.swap(m_jobs);
    if (m_source) {
        g_source_remove(m_source);
        m_source = 0;
    }
}

} // namespace qb::framework::gtk
