/*
 * Checks a target path before an archive is written there: first the file name's extension, then,
 * unless overwriting is allowed, that the place is free. Both tests leave the disk unchanged, so
 * nothing is reserved for the later write.
 */
#include "vault_export/archive_path.h"

#include "util/utf8.h"

#include <sys/stat.h>

#include <algorithm>
#include <fmt/format.h>

namespace qb::vault_export {

namespace {

// Works on plain bytes without the locale; bytes of non-ASCII characters pass unchanged.
char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool has_extension(const std::filesystem::path& path, std::string_view extension)
{
    // ".qbvault" has no extension, "backup." has the empty one.
    const auto name = path.filename().native();
    // "Mail.2024.QBVAULT" yields "QBVAULT", which matches "qbvault".
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return false;
    std::string_view actual = std::string_view(name).substr(dot + 1);
    // The sizes must match first, since std::equal reads as many characters from `extension` as
    // `actual` has.
    return utf8::is_valid(actual) && actual.size() == extension.size()
        && std::equal(actual.begin(), actual.end(), extension.begin(),
            [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
}

bool something_exists_at(const std::filesystem::path& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0;
}

Result<void> check_archive_path(const std::filesystem::path& path, std::string_view extension, bool overwrite)
{
    if (!has_extension(path, extension))
        return Error(fmt::format("The archive file name must end in .{}", extension));
    if (!overwrite && something_exists_at(path))
        return Error("EXISTS");
    return {};
}

} // namespace qb::vault_export
