#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace qb::test {

// How a child process ended: its exit status, or the signal that ended it.
struct ChildEnd {
    std::optional<int> exit_status;
    std::optional<int> signal;
};

// Runs `body` in a forked child, which exits with status 0 when it returns
// and never runs the parent's destructors: what a killed run leaves stays.
// With `max_file_bytes`, the first write that grows a file past it ends the
// child with SIGXFSZ, a kill at a known point of its work. Call it before the
// test starts threads of its own.
ChildEnd run_in_child(const std::function<void()>& body, std::optional<std::uint64_t> max_file_bytes = std::nullopt);

} // namespace qb::test
