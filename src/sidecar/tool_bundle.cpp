/*
 * Keeps an unpacked copy of the imapsync archive on disk and hands out its folder. Under one
 * process-wide lock, ensure_imapsync_bundle picks the first archive that exists, compares its
 * stamp with the one recorded in the unpacked folder and returns early when they match. Otherwise
 * tar unpacks into a sibling folder, the stamp is added there, and renames put it in place. A
 * failed unpacking or a failed first rename falls back to the existing bundle if that one is
 * complete.
 */
#include "sidecar/tool_bundle.h"

#include "runtime/process.h"
#include "util/app_dirs.h"
#include "util/file_io.h"
#include "util/os_error.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

namespace qb::sidecar {

namespace fs = std::filesystem;

namespace {

std::mutex& bundle_mutex()
{
    static std::mutex mutex;
    return mutex;
}

fs::path executable_dir()
{
    std::error_code error;
    auto executable = fs::read_symlink("/proc/self/exe", error);
    if (error || !executable.has_parent_path())
        return ".";
    return executable.parent_path();
}

// stat follows links, so a dangling link counts as absent, and so does a path that cannot be
// reached.
bool has_file_info(const fs::path& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0;
}

// "<size>-<mtime seconds>"; none before the epoch or when unreadable.
std::optional<std::string> archive_stamp(const fs::path& archive)
{
    struct stat info { };
    if (::stat(archive.c_str(), &info) != 0 || info.st_mtim.tv_sec < 0)
        return std::nullopt;
    // An archive of 1000 bytes modified at second 1700000000 gives "1000-1700000000"; fractions of
    // a second are dropped.
    return fmt::format("{}-{}", info.st_size, info.st_mtim.tv_sec);
}

std::string trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n\f\v";
    auto begin = text.find_first_not_of(blanks);
    if (begin == std::string_view::npos)
        return {};
    // For "  ab " begin is 2 and the last non-blank is at 3, so the length is 3 - 2 + 1 = 2.
    return std::string(text.substr(begin, text.find_last_not_of(blanks) - begin + 1));
}

// The result has the same parent folder, so the renames between these names need not cross file
// systems. A folder name that already had an extension would lose it.
fs::path with_extension(const fs::path& folder, std::string_view extension)
{
    auto path = folder;
    path.replace_extension(extension);
    return path;
}

void remove_tree(const fs::path& path)
{
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

Result<void> run_tar(const fs::path& archive, const fs::path& target)
{
    runtime::ProcessOptions options;
    options.argv = { "tar", "xzf", archive.string(), "-C", target.string() };
    options.stdout_mode = runtime::Stdio::inherit;
    options.stderr_mode = runtime::Stdio::inherit;
    auto child = runtime::Child::spawn(options);
    // When tar cannot be started the system's reason is quoted. A failed run gets a fixed text, as
    // tar's own messages go to the inherited stderr.
    if (!child.ok())
        return Error(fmt::format("Failed to run tar: {}", os_error_text(child.error())));
    auto status = child->wait();
    if (!status.ok() || !status->success())
        return Error("tar extraction failed");
    return {};
}

} // namespace

BundleLocations default_bundle_locations()
{
    BundleLocations locations;
    locations.bundle_dir = app_data_dir() / "imapsync-bundle";
#ifdef QB_IMAPSYNC_RESOURCES_DIR
    locations.archive_candidates.push_back(fs::path(QB_IMAPSYNC_RESOURCES_DIR) / "imapsync-bundle.tar.gz");
#endif
    auto executable = executable_dir();
    locations.archive_candidates.push_back(executable / "../Resources" / "imapsync-bundle.tar.gz");
    locations.archive_candidates.push_back(executable / "resources" / "imapsync-bundle.tar.gz");
    return locations;
}

Result<fs::path> ensure_imapsync_bundle()
{
    return ensure_imapsync_bundle(default_bundle_locations());
}

Result<fs::path> ensure_imapsync_bundle(const BundleLocations& locations)
{
    std::scoped_lock lock(bundle_mutex());
    const fs::path& bundle = locations.bundle_dir;
    std::optional<fs::path> archive;
    for (const auto& candidate : locations.archive_candidates) {
        if (has_file_info(candidate)) {
            archive = candidate;
            break;
        }
    }
    auto stamp = archive ? archive_stamp(*archive) : std::nullopt;

    bool complete = has_file_info(bundle / "perl" / "bin" / "perl") && has_file_info(bundle / "imapsync");
    if (complete) {
        // With no stamp to compare, a complete bundle is used as it is, which also covers having
        // no archive at all.
        if (!stamp)
            return bundle;
        auto recorded = read_file(bundle / ".bundle-stamp", 4096);
        // A stamp file that is missing or unreadable counts as different and leads to a new
        // unpacking.
        if (recorded.ok() && trimmed(*recorded) == *stamp)
            return bundle;
    }
    if (!archive)
        return Error("imapsync-bundle.tar.gz not found in resources");

    auto fresh = with_extension(bundle, ".new");
    auto old = with_extension(bundle, ".old");
    // Leftovers of an interrupted run would otherwise mix with the new files.
    remove_tree(fresh);
    std::error_code error;
    fs::create_directories(fresh, error);
    if (error)
        return Error(fmt::format("Failed to create imapsync directory: {}", error.message()));

    auto unpacked = run_tar(*archive, fresh);
    if (!unpacked.ok()) {
        remove_tree(fresh);
        if (complete)
            return bundle;
        return unpacked.error();
    }
    auto perl = fresh / "perl" / "bin" / "perl";
    if (has_file_info(perl)) {
        while (::chmod(perl.c_str(), 0755) != 0 && errno == EINTR) { }
    }
    // Written before the swap, so the stamp arrives together with the files it describes. If this
    // write fails, the next call finds no matching stamp and unpacks again.
    if (stamp)
        (void)write_file_all(fresh / ".bundle-stamp", *stamp);

    // A rename cannot replace a folder that has content, so the current bundle is moved aside
    // first, and an earlier ".old" has to go for the same reason.
    if (has_file_info(bundle)) {
        remove_tree(old);
        fs::rename(bundle, old, error);
        if (error) {
            remove_tree(fresh);
            if (complete)
                return bundle;
            return Error(fmt::format("Failed to replace the imapsync bundle: {}", error.message()));
        }
        remove_tree(old);
    }
    fs::rename(fresh, bundle, error);
    if (error)
        return Error(fmt::format("Failed to move the unpacked imapsync bundle into place: {}", error.message()));
    return bundle;
}

} // namespace qb::sidecar
