/*
 * Works out the application's data folder and its temporary folder from environment variables,
 * with fallbacks. The XDG variables and TMPDIR count only when they start with a slash, so an
 * empty or relative value acts like an unset one. The "quillbox-<uid>" folder is the only one
 * created here, and it is checked before its path is returned.
 */
#include "util/app_dirs.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace qb {

namespace {

constexpr const char* app_folder_name = "com.quillbox.app";

std::filesystem::path home_dir()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return entry->pw_dir;
    return {};
}

} // namespace

std::filesystem::path app_data_dir()
{
    if (const char* data_home = std::getenv("XDG_DATA_HOME"); data_home && *data_home == '/')
        return std::filesystem::path(data_home) / app_folder_name;
    auto home = home_dir();
    if (home.empty())
        return std::filesystem::path(".") / app_folder_name;
    return home / ".local" / "share" / app_folder_name;
}

Result<std::filesystem::path> private_temp_dir()
{
    if (const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR"); runtime_dir && *runtime_dir == '/')
        return std::filesystem::path(runtime_dir);

    const char* base = std::getenv("TMPDIR");
    std::filesystem::path folder = (base && *base == '/') ? base : "/tmp";
    folder /= "quillbox-" + std::to_string(::getuid());

    // EEXIST is no failure, since the folder may remain from an earlier run; the checks below
    // decide whether it can be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return errno_error("create " + folder.string(), errno);
    struct stat info { };
    if (::lstat(folder.c_str(), &info) != 0)
        return errno_error("stat " + folder.string(), errno);
    // lstat does not follow links, so a link fails the folder test. The mask covers group and
    // others: 0700 passes, while 0750 leaves 0050 and is refused.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 0077) != 0)
        return Error("unsafe temporary folder " + folder.string() + ": not a private folder of this user");
    return folder;
}

} // namespace qb
