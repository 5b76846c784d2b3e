#pragma once

#include <chrono>
#include <functional>

namespace qb::test {

// How long a test waits for anything (a job's end, a process, a server's
// answer, a helper tool's run) before it fails. Far above what any of them
// takes on a small, busy machine or under ThreadSanitizer, it costs time only
// when a test already fails. The end-to-end harness and the Python helpers of
// the test servers use the same limit.
inline constexpr std::chrono::seconds wait_limit { 300 };

// Looks at `condition` every few milliseconds until it holds (true) or
// `wait_limit` has passed (false).
bool eventually(const std::function<bool()>& condition);

} // namespace qb::test
