#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

namespace qb::local_export {

// Keeps the average download rate of a run under the job's limits, as the
// synchroniser does for a migration (--maxmessagespersecond,
// --maxbytespersecond): after each message, the run waits until the time
// since its start covers the messages and bytes fetched at the limits' rates.
class TransferPace {
public:
    using Clock = std::chrono::steady_clock;

    // No limit (none, or 0) leaves the pace free.
    TransferPace(std::optional<std::uint32_t> messages_per_second, std::optional<std::uint64_t> bytes_per_second,
        Clock::time_point start = Clock::now());

    // Counts one message of `bytes` fetched.
    void fetched(std::uint64_t bytes);
    // How long from `now` until the average is within the limits.
    Clock::duration wait_at(Clock::time_point now) const;
    // Waits for wait_at(now), in short steps, so that a set `stop` ends the
    // wait at once.
    void wait(const std::atomic<bool>& stop) const;

private:
    std::uint64_t m_messages_per_second = 0;
    std::uint64_t m_bytes_per_second = 0;
    Clock::time_point m_start;
    std::uint64_t m_messages = 0;
    std::uint64_t m_bytes = 0;
};

} // namespace qb::local_export
