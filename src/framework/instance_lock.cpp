/*
 * Takes an exclusive lock on a file in the given folder and hands the open descriptor to the
 * caller.
 */
#include "framework/instance_lock.h"

#include "util/result.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace qb::framework {

Result<UniqueFd> hold_instance_lock(const std::filesystem::path& folder)
{
    auto path = folder / "quillbox.lock";
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid())
        return errno_error(path.string(), errno);
    // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK instead of waiting.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return Error(instance_running_text);
        return errno_error(path.string(), errno);
    }
    return fd;
}

} // namespace qb::framework
