/*
 * Collects saved messages in a manifest and converts it to JSON and back through one set of field
 * tables that serves both directions. Counts and totals follow each added entry, but the manifest
 * hash does not: compute_manifest_hash has to run after the last entry and before writing. Writing
 * checks the texts for UTF-8 before it opens the export folder. Parsing returns the stored hash as
 * read and leaves comparing it with manifest_hash_of to the caller.
 */
#include "export_files/manifest.h"

#include "export_files/file_ops.h"
#include "util/file_io.h"
#include "util/json.h"
#include "util/record.h"
#include "util/sha256.h"
#include "util/utf8.h"

#include <fmt/format.h>

namespace qb::export_files {

namespace {

using record::field;

// Every field required, in the file's order; an error names the field.
constexpr record::ReadRules strict { .order = record::ReadRules::Order::table, .name_fields = true };

// The tables build on each other from the inside out. The quoted names are the keys in the file,
// so renaming one makes strict reading refuse manifests written earlier; the members can be
// renamed freely.
constexpr record::Table entry_fields { "ManifestEntry", strict, field("uid", &ManifestEntry::uid),
    field("size_bytes", &ManifestEntry::size_bytes), field("sha256", &ManifestEntry::sha256) };

constexpr record::Table folder_fields { "FolderManifest", strict, field("name", &FolderManifest::name),
    field("message_count", &FolderManifest::message_count),
    field("entries", &FolderManifest::entries, record::list(entry_fields)) };

constexpr record::Table manifest_fields { "ExportManifest", strict, field("version", &ExportManifest::version),
    field("app_version", &ExportManifest::app_version), field("created", &ExportManifest::created),
    field("job_type", &ExportManifest::job_type), field("source_email", &ExportManifest::source_email),
    field("source_host", &ExportManifest::source_host), field("format", &ExportManifest::format),
    field("total_messages", &ExportManifest::total_messages), field("total_bytes", &ExportManifest::total_bytes),
    field("folders", &ExportManifest::folders, record::list(folder_fields)),
    field("manifest_hash", &ExportManifest::manifest_hash) };

} // namespace

// Duplicates are not looked for: adding the same UID twice gives two entries and counts the
// message twice.
void add_manifest_entry(
    ExportManifest& manifest, std::string_view folder_name, std::uint64_t uid, std::string_view message)
{
    ManifestEntry entry { uid, message.size(), sha256_hex(message) };
    // Names are compared byte for byte, so "Inbox" and "INBOX" become two folders.
    auto folder = std::find_if(manifest.folders.begin(), manifest.folders.end(),
        [&](const FolderManifest& candidate) { return candidate.name == folder_name; });
    if (folder == manifest.folders.end()) {
        manifest.folders.push_back({ std::string(folder_name), 0, {} });
        // push_back may move the vector's storage, so the iterator is taken afresh.
        folder = std::prev(manifest.folders.end());
    }
    folder->entries.push_back(std::move(entry));
    ++folder->message_count;
    ++manifest.total_messages;
    manifest.total_bytes += message.size();
}

std::string manifest_hash_of(const ExportManifest& manifest)
{
    // Hashes are joined without a separator: two entries give 128 hex digits to hash, and no
    // entries give the SHA-256 of the empty text. Names, UIDs and sizes do not take part, but the
    // order of folders and entries does.
    std::string hashes;
    for (const auto& folder : manifest.folders) {
        for (const auto& entry : folder.entries)
            hashes += entry.sha256;
    }
    return sha256_hex(hashes);
}

void compute_manifest_hash(ExportManifest& manifest)
{
    manifest.manifest_hash = manifest_hash_of(manifest);
}

std::string manifest_text(const ExportManifest& manifest)
{
    return to_json_text_pretty(manifest_fields.write(manifest));
}

Result<ExportManifest> parse_manifest(std::string_view text)
{
    auto document = QB_TRY(parse_json_strict_positioned(text));
    return manifest_fields.read(document.value(), &document);
}

Result<std::string> serialize_manifest(const ExportManifest& manifest)
{
    // JSON text is UTF-8 (RFC 8259 section 8.1); replacing the bytes of a
    // name would part it from the folder map and the tracking file.
    auto check = [](const std::string& text, std::string_view what) -> Result<void> {
        if (!utf8::is_valid(text))
            return Error(fmt::format("{} is not valid UTF-8", what));
        return {};
    };
    // Pointers spare copying the texts into the list. A text field added to the manifest needs a
    // line here as well as in its table.
    for (const auto& [text, what] : { std::pair { &manifest.app_version, "app_version" },
             std::pair { &manifest.created, "created" }, std::pair { &manifest.job_type, "job_type" },
             std::pair { &manifest.source_email, "source_email" }, std::pair { &manifest.source_host, "source_host" },
             std::pair { &manifest.format, "format" }, std::pair { &manifest.manifest_hash, "manifest_hash" } })
        QB_TRY(check(*text, what));
    for (const auto& folder : manifest.folders) {
        QB_TRY(check(folder.name, "a folder name"));
        for (const auto& entry : folder.entries)
            QB_TRY(check(entry.sha256, "sha256"));
    }
    return manifest_text(manifest);
}

Result<std::filesystem::path> write_manifest(const ExportManifest& manifest, const std::filesystem::path& export_folder)
{
    auto text = serialize_manifest(manifest);
    if (!text.ok())
        return Error("Failed to serialize manifest: " + text.error().message);
    // A missing export folder is an error here, not something to create. The failure is carried
    // into `written`, so opening and writing report through the same message.
    auto folder = open_export_directory(export_folder, {}, MissingFolders::fail);
    auto written = folder.ok() ? write_file_atomic_in(folder->get(), ".manifest.json", ".manifest.json.part", *text)
                               : Result<void>(folder.error());
    if (!written.ok())
        return Error("Failed to write manifest: " + os_error_text(written.error()));
    return export_folder / ".manifest.json";
}

} // namespace qb::export_files
