/*
 * Turns failed file operations into error values and into the coded or plain texts that the export
 * reports. The error of a failed call is captured as a value first and worded afterwards, and a
 * full disk takes precedence over the caller's own wording.
 */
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
        // Bytes that do not decode become U+FFFD. With the replacements and the trim below, "\n
        // a|b\t" ends up as "a/b".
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

Error last_os_error()
{
    // Must run before another library call can overwrite errno.
    return os_error(errno);
}

Result<void> ensure_directories(const std::filesystem::path& directory)
{
    // The error_code overload reports failure without throwing; a directory that already exists is
    // no error.
    std::error_code failure;
    std::filesystem::create_directories(directory, failure);
    if (failure)
        return Error(failure.message(), failure.value());
    return {};
}

} // namespace qb::local_export
