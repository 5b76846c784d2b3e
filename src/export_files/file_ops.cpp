/*
 * Opens export directories one component at a time without following links, and turns failures
 * into the error texts of a run. open_export_directory returns a descriptor, so callers can work
 * relative to the folder that was checked instead of resolving its path again.
 */
#include "export_files/file_ops.h"

#include "export_files/char_classes.h"
#include "util/disk.h"
#include "util/file_io.h"
#include "util/utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace qb::export_files {

Error file_error_context(std::string_view context, const std::filesystem::path& export_folder, const Error& failure)
{
    if (disk::is_storage_full(failure))
        return disk::disk_full_error(export_folder);
    return Error(std::string(context) + ": " + os_error_text(failure), failure.sys_errno);
}

// The cause is decoded, cleaned and trimmed as code points, with undecodable input shown as
// U+FFFD: " a|b" followed by a line feed becomes "a/b".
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

// Call it directly after the failed system call, before another call can change errno.
Error last_os_error()
{
    return os_error(errno);
}

Result<void> ensure_directories(const std::filesystem::path& directory)
{
    std::error_code failure;
    std::filesystem::create_directories(directory, failure);
    if (failure)
        return Error(failure.message(), failure.value());
    return {};
}

namespace {

// The folder `name` inside `parent`, never a link.
Result<UniqueFd> open_folder(int parent, const char* name, MissingFolders missing)
{
    // O_NOFOLLOW guards only the last name of a path, which is why the caller passes one component
    // at a time.
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd folder(::openat(parent, name, flags));
    if (!folder.valid() && errno == ENOENT && missing == MissingFolders::create) {
        // EEXIST is accepted because another process may have made the folder since the first
        // open. The second open uses the same flags, so a link or a file in its place still fails.
        if (::mkdirat(parent, name, 0777) != 0 && errno != EEXIST)
            return last_os_error();
        folder.reset(::openat(parent, name, flags));
    }
    if (!folder.valid())
        return last_os_error();
    return folder;
}

} // namespace

Result<UniqueFd> open_export_directory(
    const std::filesystem::path& export_folder, const std::filesystem::path& relative, MissingFolders missing)
{
    // A trailing "/" would make the kernel follow a link at the last name.
    auto own = export_folder.has_filename() ? export_folder : export_folder.parent_path();
    // Only the parents are created by path; the export folder itself goes through open_folder so
    // that a link there is refused.
    if (own.has_parent_path() && missing == MissingFolders::create)
        QB_TRY(ensure_directories(own.parent_path()));
    auto folder = QB_TRY(open_folder(AT_FDCWD, own.c_str(), missing));
    // Mapped folders never climb out (folder names are sanitised); a caller's
    // mistake must not either.
    if (relative.has_root_path())
        return os_error(EINVAL);
    for (const auto& component : relative) {
        const auto& name = component.native();
        if (name.empty() || name == ".")
            continue;
        if (name == "..")
            return os_error(EINVAL);
        // The parent's descriptor stays open until the child has been opened relative to it.
        folder = QB_TRY(open_folder(folder.get(), name.c_str(), missing));
    }
    return folder;
}

} // namespace qb::export_files
