/*
 * Mounts a tmpfs and leaves the unmounting to whichever object holds the mount's path.
 */
#include "support/tmpfs.h"

#include <sys/mount.h>
#include <utility>

namespace qb::test {

std::optional<TmpfsMount> TmpfsMount::mount(
    const std::filesystem::path& where, const std::string& size, std::optional<std::size_t> inodes)
{
    std::filesystem::create_directories(where);
    std::string options = "size=" + size;
    if (inodes)
        options += ",nr_inodes=" + std::to_string(*inodes);
    if (::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) != 0)
        return std::nullopt;
    return TmpfsMount(where);
}

TmpfsMount::TmpfsMount(TmpfsMount&& other) noexcept
    : m_where(std::exchange(other.m_where, {}))
{
}

TmpfsMount::~TmpfsMount()
{
    // An object that was moved from has an empty path and skips this. MNT_DETACH detaches the
    // mount even while files in it are open.
    if (!m_where.empty())
        ::umount2(m_where.c_str(), MNT_DETACH);
}

} // namespace qb::test
