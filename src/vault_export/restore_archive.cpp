/*
 * Restores a vault into a new folder, for both the age layout and the legacy one. Either path
 * opens the vault first, fills a staging folder through an Extraction and publishes that folder as
 * its last fallible step, so an error on the way returns before publishing. The stop token is
 * checked before each entry and before each read of file data. The command at the end adds the
 * explorer's path check, progress events and the record of the new folder around this blocking
 * work.
 */
#include "vault_export/restore_archive.h"

#include "explorer/sandbox.h"
#include "framework/event_emitter.h"
#include "runtime/join_handle.h"
#include "util/utf8.h"
#include "vault_export/age_vault.h"
#include "vault_export/detail/tar_reader.h"
#include "vault_export/detail/zip_reader.h"
#include "vault_export/entry_paths.h"
#include "vault_export/legacy_vault.h"
#include "vault_export/vault_writer.h"

#include <sys/stat.h>

#include <fmt/format.h>
#include <memory>
#include <system_error>

namespace qb::vault_export {

namespace {

using namespace detail;

// The size only feeds the progress total, so a failed stat gives 0 instead of ending the restore.
std::uint64_t file_size_or_zero(const std::filesystem::path& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

constexpr const char* restore_stopped = "Restore stopped";

Result<void> check_stop(const std::stop_token& stop)
{
    if (stop.stop_requested())
        return Error(restore_stopped);
    return {};
}

// An entry's data that ends with an error once a stop is requested.
class StoppableData final : public ByteSource {
public:
    StoppableData(std::function<Result<std::size_t>(std::span<std::uint8_t>)> read, std::stop_token stop)
        : m_read(std::move(read))
        , m_stop(std::move(stop))
    {
    }
    Result<std::size_t> read(std::span<std::uint8_t> out) override
    {
        // Checking before each read lets a stop take effect in the middle of a large file, not
        // just between entries.
        QB_TRY(check_stop(m_stop));
        return m_read(out);
    }

private:
    std::function<Result<std::size_t>(std::span<std::uint8_t>)> m_read;
    std::stop_token m_stop;
};

Result<void> extract_tar_entries(OpenedAgeVault& vault, Extraction& extraction, const std::stop_token& stop)
{
    auto& tar = vault.tar();
    // One reader serves all entries: read_data() is called on the same `tar` that next() moves
    // forward, so an entry's data must be taken before the next call to next(). The lambda borrows
    // `tar`, which `vault` owns.
    StoppableData data([&tar](std::span<std::uint8_t> out) { return tar.read_data(out); }, stop);
    for (;;) {
        QB_TRY(check_stop(stop));
        auto entry = tar.next();
        if (!entry.ok())
            return Error("Read archive: " + entry.error().message);
        // An ok result that holds no entry marks the end of the archive, as opposed to a read
        // error.
        if (!*entry)
            return {};
        const auto& found = **entry;
        if (found.kind == TarEntryKind::directory)
            QB_TRY(extraction.add_folder(found.path));
        else if (found.kind == TarEntryKind::regular_file)
            QB_TRY(extraction.add_file(found.path, found.size, data, found.mtime));
        else
            extraction.skip(found.path);
    }
}

Result<RestoredVault> restore_age_vault(const std::filesystem::path& vault, std::string_view password,
    const std::filesystem::path& parent, const TemporaryNotes& notes, const ProgressCallback& progress,
    const std::stop_token& stop)
{
    auto opened = QB_TRY(open_age_vault(vault, password));
    auto staging = QB_TRY(StagingFolder::create(parent, vault, notes));
    // Progress is measured against the size of the vault file, with bytes_read() as the amount
    // done. The legacy path uses the sum of declared entry sizes and passes no such counter.
    Extraction extraction(staging.path(), progress, file_size_or_zero(vault), [&] { return opened->bytes_read(); });
    QB_TRY(extract_tar_entries(*opened, extraction, stop));
    extraction.emit_progress();
    // The stream must finish without error before the folder is published; a failure found only
    // after the last entry still prevents the folder from getting its final name.
    QB_TRY(finish_archive_stream(*opened));
    auto folder = QB_TRY(staging.publish());
    return RestoredVault { folder, vault_file_info(vault), extraction.skipped() };
}

// An entry without a declared size adds 0, so the sum serves as a progress total and not as a
// limit: sizes of 100, unknown and 50 give 150.
std::uint64_t declared_total(const ZipArchiveReader& zip)
{
    std::uint64_t total = 0;
    for (std::uint64_t index = 0; index < zip.entry_count(); ++index)
        total += zip.declared_size(index).value_or(0);
    return total;
}

Result<void> extract_zip_entries(ZipArchiveReader& zip, Extraction& extraction, const std::stop_token& stop)
{
    for (std::uint64_t index = 0; index < zip.entry_count(); ++index) {
        QB_TRY(check_stop(stop));
        auto entry = zip.open_entry(index);
        if (!entry.ok())
            return Error("ZIP entry: " + entry.error().message);
        auto stored = zip.name(index);
        auto path = legacy_entry_path(stored);
        // The folder test looks at the stored name, while the converted path is what gets created.
        if (is_folder_entry_name(stored))
            QB_TRY(extraction.add_folder(path));
        else {
            // The lambda borrows `entry`, so a new reader is made inside the loop and dies before
            // the entry does.
            StoppableData data([&entry](std::span<std::uint8_t> out) { return (*entry)->read(out); }, stop);
            // No modification time is passed for ZIP entries, whereas tar entries hand over their
            // own.
            QB_TRY(extraction.add_file(path, zip.declared_size(index).value_or(0), data, std::nullopt));
        }
    }
    return {};
}

Result<RestoredVault> restore_legacy_vault(const std::filesystem::path& vault, std::string_view password,
    const std::filesystem::path& parent, const TemporaryNotes& notes, const ProgressCallback& progress,
    const std::stop_token& stop)
{
    auto legacy = QB_TRY(read_legacy_vault(vault, password));
    auto staging = QB_TRY(StagingFolder::create(parent, vault, notes));
    auto zip = ZipArchiveReader::open(legacy.zip_bytes);
    if (!zip.ok())
        return Error("Open ZIP: " + zip.error().message);
    // The sizes are added up before extraction starts, so the total stays the same throughout the
    // restore.
    Extraction extraction(staging.path(), progress, declared_total(**zip), nullptr);
    QB_TRY(extract_zip_entries(**zip, extraction, stop));
    extraction.emit_progress();
    auto folder = QB_TRY(staging.publish());
    return RestoredVault { folder, std::move(legacy.header), extraction.skipped() };
}

} // namespace

Result<RestoredVault> decrypt_vault_to_dir(const std::filesystem::path& vault, std::string_view password,
    const std::filesystem::path& parent, const TemporaryNotes& notes, const ProgressCallback& progress,
    std::stop_token stop)
{
    // The layout is decided by looking into the file, not by its name. An error while looking is
    // returned and neither path is tried.
    if (QB_TRY(is_age_file(vault)))
        return restore_age_vault(vault, password, parent, notes, progress, stop);
    return restore_legacy_vault(vault, password, parent, notes, progress, stop);
}

std::string decrypt_result_text(const RestoredVault& restored)
{
    Json out = vault_header_json(restored.header);
    Json skipped = Json::object();
    skipped["count"] = restored.skipped.count;
    skipped["names"] = restored.skipped.names;
    out["skipped"] = std::move(skipped);
    // JSON text has to be UTF-8 but a native path may hold other bytes. Those are replaced here,
    // so the text can differ from the real path, which stays in restored.folder.
    out["outputDir"] = utf8::to_valid_lossy(restored.folder.native());
    return to_json_text(out);
}

Result<void> check_explorer_restore(
    const std::string& vault_path, const std::string& output_dir, const std::vector<std::string>& roots)
{
    auto vault = QB_TRY(explorer::resolve_allowed_path(vault_path, roots));
    std::error_code error;
    auto output = std::filesystem::canonical(output_dir, error);
    // canonical() resolves links and ".." before the comparison, so "/mail/sub/.." matches a vault
    // in "/mail". It also fails for a folder that does not exist, which gives the same
    // "NOT_ALLOWED".
    if (error || output != vault.parent_path())
        return Error("NOT_ALLOWED");
    return {};
}

Result<Json> decrypt_encrypted_archive(const std::string& vault_path, const std::string& output_dir,
    const std::string& password, const explorer::PathScope& scope, OutputFolders& outputs, const TemporaryNotes& notes,
    framework::EventEmitter& events, std::stop_token stop)
{
    if (scope.restricted())
        QB_TRY(check_explorer_restore(vault_path, output_dir, scope.roots()));
    ProgressCallback progress = [&events](std::uint64_t done, std::uint64_t total, std::uint64_t files) {
        Json payload = Json::object();
        payload["bytesDone"] = done;
        payload["bytesTotal"] = total;
        payload["files"] = files;
        (void)events.emit("decrypt-progress", payload);
    };
    auto restored = runtime::run_blocking(
        [&] { return decrypt_vault_to_dir(vault_path, password, output_dir, notes, progress, stop); });
    // There are two results, one inside the other: the outer one tells whether the task completed,
    // the inner one how the restore itself ended. Only the outer error gets the "Task join error"
    // prefix.
    if (!restored.ok())
        return Error(fmt::format("Task join error: {}", restored.error().message));
    auto done = QB_TRY(std::move(*restored));
    // Reached only after a successful restore, so a folder that was removed again is not recorded.
    outputs.add(done.folder.native());
    return Json(decrypt_result_text(done));
}

} // namespace qb::vault_export
