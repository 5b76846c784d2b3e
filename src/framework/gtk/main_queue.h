#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace qb::framework::gtk {

// Jobs for the GTK main thread, posted from any thread. Shared by everything
// that may post after its creator is gone (pool jobs reading a request body):
// once closed, posts fail and queued jobs are dropped.
class MainQueue : public std::enable_shared_from_this<MainQueue> {
public:
    static std::shared_ptr<MainQueue> create();
    ~MainQueue();

    bool post(std::function<void()> job);
    // Drops queued jobs and refuses new ones. Main thread.
    void close();

private:
    MainQueue() = default;
    static int drain(void* self);

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_jobs;
    unsigned m_source = 0;
    bool m_closed = false;
};

} // namespace qb::framework::gtk
