/*
 * Forks, runs a function in the child and turns the wait status into a ChildEnd, which has both
 * fields empty when fork or waitpid fails.
 */
#include "support/killed_child.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace qb::test {

ChildEnd run_in_child(const std::function<void()>& body, std::optional<std::uint64_t> max_file_bytes)
{
    pid_t child = ::fork();
    if (child < 0)
        return {};
    if (child == 0) {
        if (max_file_bytes) {
            struct rlimit limit {
                *max_file_bytes, *max_file_bytes
            };
            // Status 125 sets a limit that could not be applied apart from a normal return.
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(125);
        }
        body();
        ::_exit(0);
    }
    int status = 0;
    // A signal handled in the parent can interrupt the wait, so EINTR tries again.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return {};
    }
    if (WIFSIGNALED(status))
        return { std::nullopt, WTERMSIG(status) };
    return { WEXITSTATUS(status), std::nullopt };
}

} // namespace qb::test
