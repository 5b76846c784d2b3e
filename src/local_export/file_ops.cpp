#include "local_export/file_ops.h"

#include "local_export/char_classes.h"
#include "util/disk.h"
#include "util/file_io.h"
#include "util/utf8.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace qb::local_export {

std::string os_error_text(const Error& failure)
{
    if (failure.sys_errno != 0)
        return std::strerror(failure.sys_errno);
    return failure.message;
}

std::string file_error_context(
    std::string_view context, const std::filesystem::path& export_folder, const Error& failure)
{
    if (disk::is_storage_full(failure))
        return disk::disk_full_error(export_folder);
    return std::string(context) + ": " + os_error_text(failure);
}

std::string write_failed_code(const std::filesystem::path& export_folder, std::string_view error)
{
    std::u32string cleaned;
    std::size_t position = 0;
    while (position < error.size()) {
        char32_t scalar = utf8::decode_next(error, position).value_or(0xFFFD);
        if (scalar == U'|')
            scalar = U'/';
        else if (is_control_character(scalar))
            scalar = U' ';
        cleaned.push_back(scalar);
    }
    std::size_t first = 0;
    std::size_t last = cleaned.size();
    while (first < last && utf8::is_white_space(cleaned[first]))
        ++first;
    while (last > first && utf8::is_white_space(cleaned[last - 1]))
        --last;
    std::string cause;
    for (std::size_t i = first; i < last; ++i)
        utf8::append(cause, cleaned[i]);
    return "WRITE_FAILED:" + utf8::to_valid_lossy(export_folder.native()) + "|" + cause;
}

Result<void> fsync_retry(int fd)
{
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            return last_os_error();
    }
    return {};
}

Error last_os_error()
{
    int error_number = errno;
    return Error(std::strerror(error_number), error_number);
}

Result<void> write_synced_file(const std::filesystem::path& path, std::string_view bytes)
{
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd.valid())
        return last_os_error();
    QB_TRY(write_all(fd.get(), bytes));
    QB_TRY(fsync_retry(fd.get()));
    if (::close(fd.release()) != 0)
        return last_os_error();
    return {};
}

Result<void> replace_through_temporary(
    const std::filesystem::path& temporary, const std::filesystem::path& target, std::string_view bytes)
{
    auto written = write_synced_file(temporary, bytes);
    if (written.ok() && std::rename(temporary.c_str(), target.c_str()) != 0)
        written = last_os_error();
    if (!written.ok())
        ::unlink(temporary.c_str());
    return written;
}

Result<void> ensure_directories(const std::filesystem::path& directory)
{
    std::error_code failure;
    std::filesystem::create_directories(directory, failure);
    if (failure)
        return Error(failure.message(), failure.value());
    return {};
}

} // namespace qb::local_export
