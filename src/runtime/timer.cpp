/*
 * Delays and sleeps built on condition variables, so that a cancel or stop request ends the wait
 * early; a timer's handle and its waiting pool job share one State, whose flag, read and set under
 * the mutex, decides whether the callback runs.
 */
#include "runtime/timer.h"

#include "runtime/thread_pool.h"

#include <condition_variable>
#include <mutex>

namespace qb::runtime {

struct Timer::State {
    std::mutex mutex;
    std::condition_variable cancelled_signal;
    bool cancelled = false;
};

Timer Timer::start(std::chrono::milliseconds delay, std::function<void()> fire)
{
    Timer timer;
    timer.m_state = std::make_shared<State>();
    tasks().spawn([state = timer.m_state, delay, fire = std::move(fire)] {
        {
            std::unique_lock lock(state->mutex);
            if (state->cancelled_signal.wait_for(lock, delay, [&] { return state->cancelled; }))
                return;
            state->cancelled = true; // fired: a later cancel() is a no-op
        }
        // Called with the mutex released, so the callback may itself cancel the timer without
        // deadlocking.
        fire();
    });
    return timer;
}

Timer& Timer::operator=(Timer&& other) noexcept
{
    if (this != &other) {
        cancel();
        m_state = std::move(other.m_state);
    }
    return *this;
}

void Timer::cancel()
{
    if (!m_state)
        return;
    std::scoped_lock lock(m_state->mutex);
    m_state->cancelled = true;
    m_state->cancelled_signal.notify_all();
}

bool sleep_for(std::chrono::milliseconds duration, std::stop_token stop)
{
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate stays false so that a spurious wake-up cannot end the sleep early.
    wake.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

} // namespace qb::runtime
