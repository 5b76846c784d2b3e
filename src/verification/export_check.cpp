/*
 * Checks an export folder against its manifest and reports counts, issue lines and a status.
 * verify_export locates the manifest and runs verify_manifest as a blocking task, which parses the
 * text and hands it to ExportCheck. That class resolves folder names to directories, then takes
 * one of two paths: EML files are hashed and compared one by one, while MBOX folders are judged by
 * the line count of their tracking file. Both paths add to one shared result, from which the
 * status is derived last.
 */
#include "verification/export_check.h"

#include "export_files/export_paths.h"
#include "export_files/folder_map.h"
#include "export_files/folder_names.h"
#include "runtime/cores.h"
#include "runtime/join_handle.h"
#include "util/file_io.h"
#include "util/os_error.h"
#include "util/record.h"
#include "util/sha256.h"
#include "util/utf8.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace qb::verification {

namespace {

using export_files::ExportManifest;
using export_files::FolderManifest;

constexpr std::string_view manifest_file_name = ".manifest.json";
constexpr std::string_view tracking_file_name = ".downloaded_uids";
constexpr std::size_t shown_hash_digits = 12;

// The SHA-256 of every file, in the order given, hashed by one thread for
// each core the process may use: a check of a large export runs at disk speed.
std::vector<Result<std::string>> hash_files(const std::vector<std::filesystem::path>& paths)
{
    // The vector has its full size before any thread starts, so each result goes into its own
    // element and nothing is reallocated; no lock is needed.
    std::vector<Result<std::string>> hashes(paths.size(), Result<std::string>(Error("not hashed")));
    std::atomic<std::size_t> next = 0;
    auto work = [&] {
        // The shared counter hands out each index once, and a thread that finishes a small file
        // simply takes the next. It ends above the number of paths, because every thread draws one
        // index too many before stopping.
        for (auto index = next.fetch_add(1); index < paths.size(); index = next.fetch_add(1))
            hashes[index] = sha256_hex_of_file(paths[index]);
    };
    auto threads = std::min<std::size_t>(runtime::usable_cores(), paths.size());
    std::vector<std::jthread> workers;
    // Counting starts at 1 because the calling thread works too: 8 cores and 3 files give two
    // extra threads. With no paths none is started and work() returns at once.
    for (std::size_t i = 1; i < threads; ++i)
        workers.emplace_back(work);
    work();
    return hashes;
}

// One check of one export. It keeps references to the manifest and the folder path, so both must
// outlive it, and run() moves the result out, so an object serves for a single run.
class ExportCheck {
public:
    ExportCheck(const ExportManifest& manifest, const std::filesystem::path& export_folder)
        : m_manifest(manifest)
        , m_export_folder(export_folder)
    {
        std::vector<std::string> names;
        for (const auto& folder : manifest.folders)
            names.push_back(folder.name);
        m_assignment = export_files::load_folder_map(export_folder, names, export_files::UnreadableMap::move_aside,
            export_files::export_format_from_text(manifest.format));
    }

    VerifyExportResult run()
    {
        if (m_manifest.format == "eml")
            check_eml_folders();
        else if (m_manifest.format == "mbox")
            for (const auto& folder : m_manifest.folders)
                check_mbox_folder(folder);
        check_integrity();
        // The total is the manifest's own figure, not the sum of the three counters, so the two
        // can differ.
        m_result.total = m_manifest.total_messages;
        // The worst finding wins: one failed file among five missing ones gives "failed"; one
        // missing file alone gives "warnings".
        if (m_result.failed > 0)
            m_result.status = export_status::failed;
        else if (m_result.missing > 0 || m_unverified)
            m_result.status = export_status::warnings;
        else
            m_result.status = export_status::verified;
        return std::move(m_result);
    }

private:
    std::filesystem::path folder_dir(const std::string& name) const
    {
        return export_files::resolve_folder_dir(m_assignment, m_export_folder, name);
    }

    void eml_problem(const std::string& folder, std::string issue)
    {
        // The map entry is created at zero on the first problem, so folders without problems do
        // not appear in the map.
        ++m_result.problems_by_folder[folder];
        m_result.issues.push_back(std::move(issue));
    }

    void check_eml_folders()
    {
        // Paths of all folders are gathered first, so the threads share one list and small folders
        // do not leave cores idle.
        std::vector<std::filesystem::path> paths;
        for (const auto& folder : m_manifest.folders) {
            auto directory = folder_dir(folder.name);
            for (const auto& entry : folder.entries)
                paths.push_back(directory / fmt::format("{}.eml", entry.uid));
        }
        auto hashes = hash_files(paths);
        // This pass must walk folders and entries in exactly the order in which the paths were
        // collected, since only the running index ties a hash to its entry. After a first folder
        // with 2 entries, the second folder begins at hashes[2].
        std::size_t index = 0;
        for (const auto& folder : m_manifest.folders) {
            for (const auto& entry : folder.entries) {
                const auto& hash = hashes[index++];
                // Only "no such file" counts as missing, which also covers an absent folder. Any
                // other error, such as denied access, is a failure, because the file may well
                // exist.
                if (!hash.ok() && hash.error().sys_errno == ENOENT) {
                    ++m_result.missing;
                    eml_problem(folder.name, fmt::format("Missing: {}/{}.eml", folder.name, entry.uid));
                } else if (!hash.ok()) {
                    ++m_result.failed;
                    eml_problem(folder.name,
                        fmt::format("Read error: {}/{}.eml \u2014 {}", folder.name, entry.uid, hash.error().message));
                } else if (*hash != entry.sha256) {
                    ++m_result.failed;
                    // The whole hashes are compared; only the message is cut to 12 digits. substr
                    // also accepts a shorter manifest hash, which is then shown entire.
                    eml_problem(folder.name,
                        fmt::format("Hash mismatch: {}/{}.eml (expected {}, got {})", folder.name, entry.uid,
                            entry.sha256.substr(0, shown_hash_digits), hash->substr(0, shown_hash_digits)));
                } else {
                    ++m_result.verified;
                }
            }
        }
    }

    // The mapped MBOX file, or the flat one of exports made before folder
    // maps when only that exists.
    std::optional<std::filesystem::path> find_mbox_file(const std::string& name) const
    {
        auto mapped = export_files::mbox_path_for_folder(m_assignment, m_export_folder, name);
        if (export_files::metadata_readable(mapped))
            return mapped;
        auto flat_name = export_files::sanitize_path_component(name) + ".mbox";
        // The name comes from the manifest, so it must prove to be a relative path inside the
        // export folder before the file system is asked about it.
        if (export_files::is_contained_relative_path(flat_name)
            && export_files::metadata_readable(m_export_folder / flat_name))
            return m_export_folder / flat_name;
        return std::nullopt;
    }

    std::string shown_path(const std::filesystem::path& path) const
    {
        // The comparison is purely textual and does not touch the disk. For an export in /data/x,
        // the file /data/x/Work/a.mbox is shown as Work/a.mbox; one outside would begin with ".."
        // and is shown with its full path. Linux file names need not be UTF-8, hence the lossy
        // conversion.
        auto relative = path.lexically_relative(m_export_folder);
        bool inside = !relative.empty() && *relative.begin() != "..";
        return utf8::to_valid_lossy((inside ? relative : path).native());
    }

    // The MBOX file itself is only tested for presence; its messages are neither read nor hashed.
    // The verified count rests on the tracking file, and each early return leaves the folder with
    // exactly one issue line.
    void check_mbox_folder(const FolderManifest& folder)
    {
        if (!find_mbox_file(folder.name)) {
            // One absent file takes all its messages along, so the counter grows by the number of
            // entries although only one issue is written.
            m_result.missing += folder.entries.size();
            m_result.issues.push_back(fmt::format("Missing MBOX file: {}",
                shown_path(export_files::mbox_path_for_folder(m_assignment, m_export_folder, folder.name))));
            return;
        }
        auto tracking = folder_dir(folder.name) / tracking_file_name;
        if (!export_files::metadata_readable(tracking)) {
            m_result.issues.push_back(
                fmt::format("Warning: no UID tracking file for {} (MBOX file exists)", folder.name));
            // Nothing is known to be missing here, so the counters stay as they are and this flag
            // alone keeps the status from being "verified".
            m_unverified = true;
            return;
        }
        auto text = read_file(tracking);
        if (!text.ok()) {
            m_result.issues.push_back(fmt::format(
                "Warning: could not read UID tracking for {}: {}", folder.name, os_error_text(text.error())));
            m_unverified = true;
            return;
        }
        std::uint64_t lines = 0;
        std::string_view rest = *text;
        // Counts lines that are not blank, and a last line without a newline counts as well:
        // "12\n\n15" gives 2. The numbers themselves are not compared with the manifest's UIDs.
        while (!rest.empty()) {
            auto end = rest.find('\n');
            auto line = rest.substr(0, end);
            if (!utf8::trim_white_space(line).empty())
                ++lines;
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        }
        // The test also keeps the unsigned subtraction below from wrapping: 10 messages and 7
        // lines give 3 missing and 7 verified. More lines than messages are accepted.
        if (lines < folder.message_count) {
            m_result.issues.push_back(fmt::format("MBOX folder {}: expected {} UIDs, found {} in tracking file",
                folder.name, folder.message_count, lines));
            m_result.missing += folder.message_count - lines;
            m_result.verified += lines;
        } else {
            m_result.verified += folder.entries.size();
        }
    }

    void check_integrity()
    {
        // A manifest without a hash has nothing to compare and passes. A mismatch leaves the
        // counters alone, since the file results were obtained independently, and only rules out
        // "verified".
        if (m_manifest.manifest_hash.empty() || export_files::manifest_hash_of(m_manifest) == m_manifest.manifest_hash)
            return;
        m_result.issues.push_back("Manifest integrity check failed: manifest_hash does not match entry hashes");
        m_unverified = true;
    }

    const ExportManifest& m_manifest;
    const std::filesystem::path& m_export_folder;
    export_files::FolderDirAssignment m_assignment;
    VerifyExportResult m_result;
    // Something was not verified though nothing is missing or failed.
    bool m_unverified = false;
};

// Ties each JSON name to its member; the order here is the order of the output.
constexpr record::Table verify_export_result_fields { "VerifyExportResult", {},
    record::field("verified", &VerifyExportResult::verified), record::field("failed", &VerifyExportResult::failed),
    record::field("missing", &VerifyExportResult::missing), record::field("total", &VerifyExportResult::total),
    record::field("issues", &VerifyExportResult::issues), record::field("status", &VerifyExportResult::status),
    record::field("problems_by_folder", &VerifyExportResult::problems_by_folder) };

} // namespace

VerifyExportResult verify_export_files(
    const export_files::ExportManifest& manifest, const std::filesystem::path& export_folder)
{
    return ExportCheck(manifest, export_folder).run();
}

Json verify_export_result_json(const VerifyExportResult& result)
{
    return verify_export_result_fields.write(result);
}

Result<VerifyExportResult> verify_manifest(
    const std::filesystem::path& manifest_path, const std::filesystem::path& export_folder)
{
    auto text = read_file(manifest_path);
    if (!text.ok())
        return Error("Failed to read manifest: " + os_error_text(text.error()));
    // Tested before parsing, so that stray bytes are reported as a read failure and not as a JSON
    // error.
    if (!utf8::is_valid(*text))
        return Error("Failed to read manifest: stream did not contain valid UTF-8");
    auto manifest = export_files::parse_manifest(*text);
    if (!manifest.ok())
        return Error("Failed to parse manifest: " + manifest.error().message);
    return verify_export_files(*manifest, export_folder);
}

Result<Json> verify_export(const std::string& export_dir)
{
    std::filesystem::path folder(export_dir);
    auto manifest_path = folder / manifest_file_name;
    // Tested ahead of the task so that a folder without a manifest gets its own explanation
    // instead of a general read error.
    if (!export_files::metadata_readable(manifest_path))
        return Error("No .manifest.json found in this directory. This export may predate integrity tracking.");
    // Two results are nested: the outer one tells whether the task ran, the inner one is
    // verify_manifest's own, and its error is passed on without the "Task join error" prefix.
    auto checked = runtime::run_blocking([&] { return verify_manifest(manifest_path, folder); });
    if (!checked.ok())
        return Error(fmt::format("Task join error: {}", checked.error().message));
    auto result = QB_TRY(std::move(*checked));
    return verify_export_result_json(result);
}

} // namespace qb::verification
