/*
 * Polls a condition against the steady clock, so a change of the system time neither shortens nor
 * stretches the wait.
 */
#include "support/wait.h"

#include <thread>

namespace qb::test {

bool eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + wait_limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace qb::test
