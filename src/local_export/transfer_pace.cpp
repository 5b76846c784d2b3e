/*
 * Works out when the messages and bytes counted so far would be due at the limits' rates, and
 * sleeps until then. fetched() has to be called before wait() for a message to count towards the
 * pause.
 */
#include "local_export/transfer_pace.h"

#include <algorithm>
#include <thread>

namespace qb::local_export {

namespace {

// The longest single sleep: a stop is seen within it.
constexpr auto wait_step = std::chrono::milliseconds(50);

// The time `count` units take at `per_second`; zero without a limit.
std::chrono::nanoseconds due_at_rate(std::uint64_t count, std::uint64_t per_second)
{
    // A rate of 0 means no limit, and leaving here also avoids the division by zero.
    if (per_second == 0)
        return {};
    auto seconds = static_cast<long double>(count) / static_cast<long double>(per_second);
    return std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9L));
}

} // namespace

TransferPace::TransferPace(std::optional<std::uint32_t> messages_per_second,
    std::optional<std::uint64_t> bytes_per_second, Clock::time_point start)
    : m_messages_per_second(messages_per_second.value_or(0))
    , m_bytes_per_second(bytes_per_second.value_or(0))
    , m_start(start)
{
}

void TransferPace::fetched(std::uint64_t bytes)
{
    ++m_messages;
    m_bytes += bytes;
}

TransferPace::Clock::duration TransferPace::wait_at(Clock::time_point now) const
{
    // The stricter limit decides. Ten messages at 5 per second are due after 2 s, 3000 bytes at
    // 1000 per second after 3 s; 1 s into the run, the wait is 2 s.
    auto due = std::max(due_at_rate(m_messages, m_messages_per_second), due_at_rate(m_bytes, m_bytes_per_second));
    auto ahead = m_start + due - now;
    return std::max(ahead, Clock::duration::zero());
}

void TransferPace::wait(const std::atomic<bool>& stop) const
{
    // The remainder is computed anew after each sleep, so a sleep that overruns is not added up.
    for (auto ahead = wait_at(Clock::now()); ahead > Clock::duration::zero() && !stop.load();
         ahead = wait_at(Clock::now()))
        std::this_thread::sleep_for(std::min<Clock::duration>(ahead, wait_step));
}

} // namespace qb::local_export
