#include "util/disk.h"

#include "util/unicode.h"
#include "util/utf8.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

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

std::optional<std::uint64_t> free_space_bytes(const std::filesystem::path& path)
{
    auto existing = path;
    struct stat info { };
    while (::stat(existing.c_str(), &info) != 0) {
        auto parent = existing.parent_path();
        if (existing.empty() || parent == existing)
            return std::nullopt;
        existing = parent;
    }
    struct statvfs volume { };
    if (::statvfs(existing.c_str(), &volume) != 0)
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
