#include "util/disk.h"

#include "util/unicode.h"
#include "util/unique_fd.h"
#include "util/utf8.h"

#include <fcntl.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace qb::disk {

bool is_explorer_file(std::string_view name)
{
    static constexpr std::array<std::string_view, 5> suffixes { ".eml", ".mbox", ".json", ".txt", ".uidvalidity" };
    auto lower = unicode::to_lower_full(name);
    for (auto suffix : suffixes) {
        if (lower.ends_with(suffix))
            return true;
    }
    return lower == ".backup_info";
}

namespace {

// The nearest existing ancestor of `path` (the path itself included), opened
// without being read. The walk goes down one component at a time, each
// lookup relative to the folder found before, so a path of n components
// costs n lookups of one name, not n lookups of ever longer paths (which
// also fail beyond PATH_MAX). A component that cannot be opened (missing, a
// dangling link, a file in the way, no permission) ends the walk: nothing
// below it can be reached either. "." and ".." resolve as the kernel
// resolves them in a whole path. A relative path starts in the working
// folder but never falls back to it: its empty prefix is no ancestor.
std::optional<UniqueFd> open_nearest_existing(const std::string& path)
{
    std::optional<UniqueFd> nearest;
    if (path.starts_with('/'))
        nearest = UniqueFd(::open("/", O_PATH | O_CLOEXEC));
    for (std::size_t start = 0; start < path.size();) {
        auto end = std::min(path.find('/', start), path.size());
        auto component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty())
            continue;
        UniqueFd next(::openat(nearest ? nearest->get() : AT_FDCWD, component.c_str(), O_PATH | O_CLOEXEC));
        if (!next.valid())
            break;
        nearest = std::move(next);
    }
    if (nearest && !nearest->valid())
        return std::nullopt;
    return nearest;
}

} // namespace

std::optional<std::uint64_t> free_space_bytes(const std::filesystem::path& path)
{
    auto existing = open_nearest_existing(path.native());
    if (!existing)
        return std::nullopt;
    struct statvfs volume { };
    if (::fstatvfs(existing->get(), &volume) != 0)
        return std::nullopt;
    std::uint64_t bytes = static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize;
    if (bytes == 0)
        return std::nullopt;
    return bytes;
}

bool is_storage_full(const Error& failure)
{
    return failure.sys_errno == ENOSPC || failure.sys_errno == EDQUOT;
}

Error disk_full_error(const std::filesystem::path& path)
{
    return Error(
        "DISK_FULL:" + utf8::to_valid_lossy(path.native()) + "|" + std::to_string(free_space_bytes(path).value_or(0)),
        ErrorCause::storage_full);
}

Error map_write_error(const std::filesystem::path& path, const Error& failure)
{
    return is_storage_full(failure) ? disk_full_error(path) : Error("WRITE_FAILED");
}

} // namespace qb::disk
