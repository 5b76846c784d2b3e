#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

namespace qb::runtime {

// Runs `fire` once on the tasks pool after `delay`, unless cancelled first.
// Destroying the Timer cancels it.
class Timer {
public:
    Timer() = default;
    static Timer start(std::chrono::milliseconds delay, std::function<void()> fire);

    Timer(Timer&&) noexcept = default;
    Timer& operator=(Timer&&) noexcept;
    ~Timer() { cancel(); }

    void cancel();

private:
    struct State;
    std::shared_ptr<State> m_state; // shared with the waiting job
};

// Sleeps for `duration` or until `stop` is requested; false when stopped.
bool sleep_for(std::chrono::milliseconds duration, std::stop_token stop);

} // namespace qb::runtime
