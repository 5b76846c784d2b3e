#include "vault_export/delete_plain_export.h"

#include "runtime/join_handle.h"
#include "util/path_components.h"
#include "util/unicode.h"
#include "util/utf8.h"
#include "vault_export/checked_archives.h"
#include "verification/report_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fmt/format.h>
#include <memory>
#include <set>
#include <system_error>
#include <utility>

namespace qb::vault_export {

namespace {

struct FolderKinds {
    bool has_eml = false;
    bool has_mbox = false;
    bool has_archives = false;
};

using FileId = std::pair<dev_t, ino_t>;

// The last non-empty component, so that "backup-x/" names backup-x.
std::string last_part(const std::filesystem::path& path)
{
    std::string last;
    for (const auto& part : path) {
        if (!part.empty() && part != "/")
            last = part.native();
    }
    return utf8::to_valid_lossy(last);
}

bool is_export_folder(const std::string& source_dir)
{
    auto name = last_part(source_dir);
    struct stat info { };
    return (name.starts_with("archive-") || name.starts_with("backup-")) && ::stat(source_dir.c_str(), &info) == 0
        && S_ISDIR(info.st_mode);
}

std::optional<std::string> canonical(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), std::free);
    if (!resolved)
        return std::nullopt;
    return std::string(resolved.get());
}

bool produced_by_us(const OutputFolders& outputs, const std::string& source_dir)
{
    // A copy: the canonical forms below read the file system, never under the lock.
    auto folders = outputs.list();
    if (std::ranges::any_of(
            folders, [&](const std::string& folder) { return same_path_components(folder, source_dir); }))
        return true;
    auto wanted = canonical(source_dir);
    return wanted && std::ranges::any_of(folders, [&](const std::string& folder) {
        auto resolved = canonical(folder);
        return resolved && *resolved == *wanted;
    });
}

// Unreadable folders and entries are passed over. Each folder is entered once
// by its device and inode, so a link loop cannot make the walk explode.
void scan_export_folder(const std::filesystem::path& folder, FolderKinds& kinds, std::set<FileId>& visited)
{
    struct stat info { };
    if (::stat(folder.c_str(), &info) != 0 || !visited.insert({ info.st_dev, info.st_ino }).second)
        return;
    std::error_code error;
    for (std::filesystem::directory_iterator entries(folder, error), end; !error && entries != end;
         entries.increment(error)) {
        std::error_code status_error;
        if (entries->is_directory(status_error)) {
            scan_export_folder(entries->path(), kinds, visited);
            continue;
        }
        auto name = unicode::to_lower_full(utf8::to_valid_lossy(entries->path().filename().native()));
        kinds.has_eml |= name.ends_with(".eml");
        kinds.has_mbox |= name.ends_with(".mbox");
        kinds.has_archives |= name.ends_with(".zip") || name.ends_with(".qbvault");
    }
}

// The folder's verification report is kept beside the archive first: the
// finished step and the history point at it after the folder has gone.
Result<Json> delete_plain_export_blocking(const std::filesystem::path& folder, const std::filesystem::path& vault)
{
    auto report = QB_TRY(verification::keep_report_beside_archive(folder, vault));
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (error)
        return Error("Delete folder: " + error.message(), error.value());
    Json answer;
    answer["reportPath"] = report ? Json(utf8::to_valid_lossy(report->native())) : Json(nullptr);
    return answer;
}

} // namespace

std::optional<std::string> classify_export_folder(const std::filesystem::path& folder)
{
    FolderKinds kinds;
    std::set<FileId> visited;
    scan_export_folder(folder, kinds, visited);
    if (kinds.has_eml && kinds.has_mbox)
        return "MIXED_EXPORT_FOLDER:eml+mbox";
    if (kinds.has_archives)
        return "MIXED_EXPORT_FOLDER:archives";
    return std::nullopt;
}

Result<Json> delete_plain_export(
    const std::string& source_dir, const std::string& vault_path, const OutputFolders& outputs)
{
    if (!is_export_folder(source_dir))
        return Error("Not a Quillbox export folder");
    if (!produced_by_us(outputs, source_dir))
        return Error("This folder was not written by Quillbox in this session; it was not deleted");
    // The folder is compared with its state at the check too: mail written
    // into it since then is in no vault and would be lost with it.
    auto folder_state = folder_fingerprint(source_dir);
    if (!folder_state || !checked_and_unchanged(source_dir, vault_path, *folder_state))
        return Error("The archive has not been checked or has changed since; the folder was not deleted");
    if (auto mixed = classify_export_folder(source_dir))
        return Error(*mixed);
    auto deleted = runtime::run_blocking([&] { return delete_plain_export_blocking(source_dir, vault_path); });
    if (!deleted.ok())
        return Error(fmt::format("Task join error: {}", deleted.error().message));
    return std::move(*deleted);
}

} // namespace qb::vault_export
