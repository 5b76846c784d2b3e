#include "vault_export/restore_archive.h"

#include "app/app_state.h"
#include "explorer/explorer_state.h"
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

std::uint64_t file_size_or_zero(const std::filesystem::path& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

// The current tar entry's data as a source.
class TarEntryData final : public ByteSource {
public:
    explicit TarEntryData(TarReader& tar)
        : m_tar(tar)
    {
    }
    Result<std::size_t> read(std::span<std::uint8_t> out) override { return m_tar.read_data(out); }

private:
    TarReader& m_tar;
};

Result<void> extract_tar_entries(OpenedAgeVault& vault, Extraction& extraction)
{
    auto& tar = vault.tar();
    TarEntryData data(tar);
    for (;;) {
        auto entry = tar.next();
        if (!entry.ok())
            return Error("Read archive: " + entry.error().message);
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
    const std::filesystem::path& parent, const ProgressCallback& progress)
{
    auto opened = QB_TRY(open_age_vault(vault, password));
    auto folder = QB_TRY(unique_output_folder(parent, vault));
    FolderCleanup cleanup(folder);
    Extraction extraction(folder, progress, file_size_or_zero(vault), [&] { return opened->bytes_read(); });
    QB_TRY(extract_tar_entries(*opened, extraction));
    extraction.emit_progress();
    QB_TRY(finish_archive_stream(*opened));
    cleanup.keep();
    return RestoredVault { folder, vault_file_info(vault), extraction.skipped() };
}

std::uint64_t declared_total(const ZipArchiveReader& zip)
{
    std::uint64_t total = 0;
    for (std::uint64_t index = 0; index < zip.entry_count(); ++index)
        total += zip.declared_size(index).value_or(0);
    return total;
}

Result<void> extract_zip_entries(ZipArchiveReader& zip, Extraction& extraction)
{
    for (std::uint64_t index = 0; index < zip.entry_count(); ++index) {
        auto entry = zip.open_entry(index);
        if (!entry.ok())
            return Error("ZIP entry: " + entry.error().message);
        auto stored = zip.name(index);
        auto path = legacy_entry_path(stored);
        if (is_folder_entry_name(stored))
            QB_TRY(extraction.add_folder(path));
        else
            QB_TRY(extraction.add_file(path, zip.declared_size(index).value_or(0), **entry, std::nullopt));
    }
    return {};
}

Result<RestoredVault> restore_legacy_vault(const std::filesystem::path& vault, std::string_view password,
    const std::filesystem::path& parent, const ProgressCallback& progress)
{
    auto legacy = QB_TRY(read_legacy_vault(vault, password));
    auto folder = QB_TRY(unique_output_folder(parent, vault));
    FolderCleanup cleanup(folder);
    auto zip = ZipArchiveReader::open(legacy.zip_bytes);
    if (!zip.ok())
        return Error("Open ZIP: " + zip.error().message);
    Extraction extraction(folder, progress, declared_total(**zip), nullptr);
    QB_TRY(extract_zip_entries(**zip, extraction));
    extraction.emit_progress();
    cleanup.keep();
    return RestoredVault { folder, std::move(legacy.header), extraction.skipped() };
}

} // namespace

Result<RestoredVault> decrypt_vault_to_dir(const std::filesystem::path& vault, std::string_view password,
    const std::filesystem::path& parent, const ProgressCallback& progress)
{
    if (QB_TRY(is_age_file(vault)))
        return restore_age_vault(vault, password, parent, progress);
    return restore_legacy_vault(vault, password, parent, progress);
}

std::string decrypt_result_text(const RestoredVault& restored)
{
    Json out = vault_header_json(restored.header);
    Json skipped = Json::object();
    skipped["count"] = restored.skipped.count;
    skipped["names"] = restored.skipped.names;
    out["skipped"] = std::move(skipped);
    out["outputDir"] = utf8::to_valid_lossy(restored.folder.native());
    return to_json_text(out);
}

Result<void> check_explorer_restore(
    const std::string& vault_path, const std::string& output_dir, const std::vector<std::string>& roots)
{
    auto vault = QB_TRY(explorer::resolve_allowed_path(vault_path, roots));
    std::error_code error;
    auto output = std::filesystem::canonical(output_dir, error);
    if (error || output != vault.parent_path())
        return Error("NOT_ALLOWED");
    return {};
}

Result<Json> decrypt_encrypted_archive(const std::string& vault_path, const std::string& output_dir,
    const std::string& password, std::string_view caller_label, app::AppState& state,
    explorer::ExplorerState& explorer_state, framework::EventEmitter& events)
{
    if (caller_label == "explorer") {
        QB_TRY(
            check_explorer_restore(vault_path, output_dir, explorer::allowed_roots_canonical(state, explorer_state)));
    }
    ProgressCallback progress = [&events](std::uint64_t done, std::uint64_t total, std::uint64_t files) {
        Json payload = Json::object();
        payload["bytesDone"] = done;
        payload["bytesTotal"] = total;
        payload["files"] = files;
        (void)events.emit("decrypt-progress", payload);
    };
    auto restored
        = runtime::run_blocking([&] { return decrypt_vault_to_dir(vault_path, password, output_dir, progress); });
    if (!restored.ok())
        return Error(fmt::format("Task join error: {}", restored.error().message));
    auto done = QB_TRY(std::move(*restored));
    app::app_state_add_path(state, done.folder.native());
    return Json(decrypt_result_text(done));
}

} // namespace qb::vault_export
