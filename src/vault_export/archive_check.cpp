/*
 * Checks that an encrypted archive holds the same contents as a folder. It decrypts the archive,
 * reduces each file entry to a SHA-256 digest under its relative path, then hashes the folder's
 * files and looks each one up. Both vault layouts, age with tar and the older one with ZIP, end in
 * the same kind of map, so the comparison itself does not depend on the layout. A full match is
 * remembered together with the folder's state, and the answer goes out as JSON.
 */
#include "vault_export/archive_check.h"

#include "runtime/join_handle.h"
#include "util/record.h"
#include "vault_export/age_vault.h"
#include "vault_export/archive_files.h"
#include "vault_export/checked_archives.h"
#include "vault_export/detail/age_crypto.h"
#include "vault_export/detail/file_source.h"
#include "vault_export/detail/tar_reader.h"
#include "vault_export/detail/zip_reader.h"
#include "vault_export/entry_paths.h"
#include "vault_export/legacy_vault.h"
#include "vault_export/vault_writer.h"

#include <fmt/format.h>
#include <map>

namespace qb::vault_export {

namespace {

using namespace detail;

constexpr std::size_t hash_buffer_size = 256 * 1024;

using Digests = std::map<std::string, Key32>;

// Hashes a source to its end through the shared buffer.
template <class Read>
Result<Key32> digest_of(Read&& read, std::vector<std::uint8_t>& buffer)
{
    Sha256 digest;
    for (;;) {
        // The buffer must not be empty, because a read of 0 bytes is taken as the end of the
        // source.
        auto got = QB_TRY(read(std::span(buffer)));
        if (got == 0)
            return digest.finish();
        digest.update(std::span(buffer).first(got));
    }
}

Result<Digests> digest_age_vault(
    const std::filesystem::path& vault, std::string_view password, std::vector<std::uint8_t>& buffer)
{
    auto opened = QB_TRY(open_age_vault(vault, password));
    auto& tar = opened->tar();
    Digests digests;
    for (;;) {
        auto entry = tar.next();
        if (!entry.ok())
            return Error("Archive damaged or incomplete: " + entry.error().message);
        if (!*entry)
            break;
        // An entry named with a NUL byte is never restored (safe_join), so it
        // cannot vouch for any file of the folder.
        if ((*entry)->kind != TarEntryKind::regular_file || (*entry)->path.find('\0') != std::string::npos)
            continue;
        auto digest = digest_of([&](std::span<std::uint8_t> out) { return tar.read_data(out); }, buffer);
        if (!digest.ok())
            return Error("Archive damaged or incomplete: " + digest.error().message);
        // A later entry with the same path replaces the earlier digest.
        digests[relative_unix_path((*entry)->path)] = *digest;
    }
    // The digests are handed out only once the rest of the stream has been read without error;
    // otherwise a damaged tail would go unnoticed.
    QB_TRY(finish_archive_stream(*opened));
    return digests;
}

Result<Digests> digest_legacy_vault(
    const std::filesystem::path& vault, std::string_view password, std::vector<std::uint8_t>& buffer)
{
    auto legacy = QB_TRY(read_legacy_vault(vault, password));
    auto zip = ZipArchiveReader::open(legacy.zip_bytes);
    if (!zip.ok())
        return Error("Open ZIP: " + zip.error().message);
    Digests digests;
    for (std::uint64_t index = 0; index < (*zip)->entry_count(); ++index) {
        auto entry = (*zip)->open_entry(index);
        if (!entry.ok())
            return Error("ZIP entry: " + entry.error().message);
        auto stored = (*zip)->name(index);
        // Folders have no contents to compare. The entry is opened before this test, so one that
        // cannot be opened fails the check even if it is a folder.
        if (is_folder_entry_name(stored))
            continue;
        auto digest = digest_of([&](std::span<std::uint8_t> out) { return (*entry)->read(out); }, buffer);
        if (!digest.ok())
            return Error("Read ZIP entry: " + digest.error().message);
        digests[relative_unix_path(legacy_entry_path(stored))] = *digest;
    }
    return digests;
}

Result<Key32> digest_file(const std::filesystem::path& path, std::vector<std::uint8_t>& buffer)
{
    auto file = FileSource::open(path);
    if (!file.ok())
        return Error("Read file: " + file.error().message, file.error().sys_errno);
    auto digest = digest_of([&](std::span<std::uint8_t> out) { return file->read(out); }, buffer);
    if (!digest.ok())
        return Error("Read file: " + digest.error().message, digest.error().sys_errno);
    return digest;
}

// Names past the limit are dropped without a mark, so the list lengths are not totals. The
// difference of files and matched is: 5 files with 3 matched means 2 missing or differing.
void note_name(std::vector<std::string>& list, const std::string& name)
{
    if (list.size() < check_list_limit)
        list.push_back(name);
}

// The folder's state is not part of the answer.
constexpr record::Table archive_check_fields { "ArchiveCheckResult", {},
    record::field("files", &ArchiveCheckResult::files), record::field("matched", &ArchiveCheckResult::matched),
    record::field("missing", &ArchiveCheckResult::missing), record::field("differing", &ArchiveCheckResult::differing),
    record::field("ok", &ArchiveCheckResult::ok) };

} // namespace

Json archive_check_json(const ArchiveCheckResult& result)
{
    return archive_check_fields.write(result);
}

Result<ArchiveCheckResult> compare_archive_with_folder(
    const std::filesystem::path& vault, const std::filesystem::path& source, std::string_view password)
{
    bool age_layout = QB_TRY(is_age_file(vault));
    std::vector<std::uint8_t> buffer(hash_buffer_size);
    auto digests = age_layout ? QB_TRY(digest_age_vault(vault, password, buffer))
                              : QB_TRY(digest_legacy_vault(vault, password, buffer));
    // Older vaults never held the manifest.
    auto files = QB_TRY(collect_files_sorted(source, age_layout));

    ArchiveCheckResult result;
    // Taken before the files are hashed, so the state remembered is not newer than the contents
    // compared. Failing to get it does not fail the check.
    result.folder_state = folder_fingerprint(source).value_or("");
    result.files = files.size();
    // Goes by the folder's files, so an entry that exists only in the archive is not reported.
    for (const auto& file : files) {
        // The lookup is exact: a name that differs only in case counts as missing.
        auto stored = digests.find(file.name);
        if (stored == digests.end()) {
            note_name(result.missing, file.name);
            continue;
        }
        // A file that cannot be read ends the whole check with an error instead of counting as
        // differing.
        if (QB_TRY(digest_file(file.path, buffer)) == stored->second)
            ++result.matched;
        else
            note_name(result.differing, file.name);
    }
    // Without the first condition an empty folder would pass as a full match, 0 of 0.
    result.ok = result.files > 0 && result.matched == result.files;
    return result;
}

Result<Json> check_encrypted_archive(
    const std::string& vault_path, const std::string& source_dir, const std::string& password)
{
    auto compared
        = runtime::run_blocking([&] { return compare_archive_with_folder(vault_path, source_dir, password); });
    // Two results are nested: the outer one fails when the blocking task itself did, the inner one
    // carries the comparison's own error, which QB_TRY passes on below.
    if (!compared.ok())
        return Error(fmt::format("Task join error: {}", compared.error().message));
    auto result = QB_TRY(std::move(*compared));
    // Only a full match is remembered. A check that finds missing or differing files still returns
    // a result, with ok false in the JSON.
    if (result.ok)
        remember_checked_archive({ source_dir, vault_path, file_stamp(vault_path), result.folder_state });
    return Json(to_json_text(archive_check_json(result)));
}

} // namespace qb::vault_export
