/*
 * Builds the record of an export's messages, turns it into JSON text and back, and writes it into
 * the export folder. Each message goes in through add_manifest_entry, which keeps the counts in
 * step with the entries. compute_manifest_hash has to run after the last entry and before writing,
 * because writing stores the hash as it finds it. Reading goes the opposite way through strict
 * field readers that throw, and parse_manifest turns what they throw into an error result.
 */
#include "local_export/manifest.h"

#include "local_export/file_ops.h"
#include "util/file_io.h"
#include "util/json.h"
#include "util/sha256.h"
#include "util/utf8.h"

#include <fmt/format.h>

#include <limits>

namespace qb::local_export {

namespace {

Json entry_json(const ManifestEntry& entry)
{
    Json json = Json::object();
    json["uid"] = entry.uid;
    json["size_bytes"] = entry.size_bytes;
    json["sha256"] = entry.sha256;
    return json;
}

Json folder_json(const FolderManifest& folder)
{
    Json entries = Json::array();
    for (const auto& entry : folder.entries)
        entries.push_back(entry_json(entry));
    Json json = Json::object();
    json["name"] = folder.name;
    json["message_count"] = folder.message_count;
    json["entries"] = std::move(entries);
    return json;
}

// Field readers for the strict parse; each error names the field.
const Json& field(const Json& object, const char* name)
{
    // The returned reference points into the parsed document, so it is good only while that
    // document lives. A key holding null counts as present and fails later in the type check.
    auto found = object.find(name);
    if (found == object.end())
        throw std::runtime_error(std::string("missing field `") + name + "`");
    return *found;
}

const Json& object_value(const Json& value, const char* what)
{
    if (!value.is_object())
        throw std::runtime_error(std::string("invalid type for `") + what + "`, expected an object");
    return value;
}

std::uint64_t unsigned_field(
    const Json& object, const char* name, std::uint64_t max = std::numeric_limits<std::uint64_t>::max())
{
    const auto& value = field(object, name);
    // The type test comes first, so the limit is compared only for numbers stored as unsigned; -1,
    // 1.5 and "7" all fail it.
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > max)
        throw std::runtime_error(
            std::string("invalid value for `") + name + "`, expected an unsigned integer up to " + std::to_string(max));
    return value.get<std::uint64_t>();
}

std::string text_field(const Json& object, const char* name)
{
    const auto& value = field(object, name);
    if (!value.is_string())
        throw std::runtime_error(std::string("invalid type for `") + name + "`, expected a string");
    return value.get<std::string>();
}

const Json& array_field(const Json& object, const char* name)
{
    const auto& value = field(object, name);
    if (!value.is_array())
        throw std::runtime_error(std::string("invalid type for `") + name + "`, expected an array");
    return value;
}

ExportManifest manifest_from_json(const Json& json)
{
    const auto& top = object_value(json, "manifest");
    ExportManifest manifest;
    // The limit of 65535 makes the narrowing cast exact: 65536 is refused here instead of turning
    // into 0.
    manifest.version = static_cast<std::uint16_t>(unsigned_field(top, "version", 65535));
    manifest.app_version = text_field(top, "app_version");
    manifest.created = text_field(top, "created");
    manifest.job_type = text_field(top, "job_type");
    manifest.source_email = text_field(top, "source_email");
    manifest.source_host = text_field(top, "source_host");
    manifest.format = text_field(top, "format");
    manifest.total_messages = unsigned_field(top, "total_messages");
    manifest.total_bytes = unsigned_field(top, "total_bytes");
    // Inside this body the loop variables hide the functions folder_json and entry_json. An empty
    // array is accepted, a missing one is not.
    for (const auto& folder_json : array_field(top, "folders")) {
        const auto& object = object_value(folder_json, "folders");
        FolderManifest folder;
        folder.name = text_field(object, "name");
        folder.message_count = unsigned_field(object, "message_count");
        for (const auto& entry_json : array_field(object, "entries")) {
            const auto& entry_object = object_value(entry_json, "entries");
            folder.entries.push_back({ unsigned_field(entry_object, "uid"), unsigned_field(entry_object, "size_bytes"),
                text_field(entry_object, "sha256") });
        }
        manifest.folders.push_back(std::move(folder));
    }
    manifest.manifest_hash = text_field(top, "manifest_hash");
    return manifest;
}

} // namespace

// Size and hash are taken from the message exactly as passed in. Adding the same UID twice gives
// two entries and counts twice. Two messages of 100 and 50 bytes for a new folder leave its
// message_count at 2 and raise total_messages by 2 and total_bytes by 150.
void add_manifest_entry(
    ExportManifest& manifest, std::string_view folder_name, std::uint64_t uid, std::string_view message)
{
    ManifestEntry entry { uid, message.size(), sha256_hex(message) };
    auto folder = std::find_if(manifest.folders.begin(), manifest.folders.end(),
        [&](const FolderManifest& candidate) { return candidate.name == folder_name; });
    if (folder == manifest.folders.end()) {
        manifest.folders.push_back({ std::string(folder_name), 0, {} });
        // push_back may have moved the vector's storage, which makes the old iterator unusable, so
        // it is taken again from the new end. The count starts at 0 because the shared code below
        // raises it.
        folder = std::prev(manifest.folders.end());
    }
    folder->entries.push_back(std::move(entry));
    ++folder->message_count;
    ++manifest.total_messages;
    manifest.total_bytes += message.size();
}

// Joins the entries' sha256 texts without separators, in folder and entry order, and hashes the
// result. The same messages in another order therefore give another hash.
std::string manifest_hash_of(const ExportManifest& manifest)
{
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
    Json folders = Json::array();
    for (const auto& folder : manifest.folders)
        folders.push_back(folder_json(folder));
    Json json = Json::object();
    json["version"] = manifest.version;
    json["app_version"] = manifest.app_version;
    json["created"] = manifest.created;
    json["job_type"] = manifest.job_type;
    json["source_email"] = manifest.source_email;
    json["source_host"] = manifest.source_host;
    json["format"] = manifest.format;
    json["total_messages"] = manifest.total_messages;
    json["total_bytes"] = manifest.total_bytes;
    json["folders"] = std::move(folders);
    json["manifest_hash"] = manifest.manifest_hash;
    return to_json_text_pretty(json);
}

Result<ExportManifest> parse_manifest(std::string_view text)
{
    // Malformed JSON leaves here; the try block is for the field readers, whose wording, such as
    // "missing field `uid`", becomes the error text.
    auto json = QB_TRY(parse_json_strict(text));
    try {
        return manifest_from_json(json);
    } catch (const std::exception& error) {
        return Error(error.what());
    }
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
    // Pointers keep the strings from being copied into the list; the label beside each one names
    // the field in the error.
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
    // Serializing comes first, so a manifest that cannot become text leaves the file on disk as it
    // was.
    auto text = serialize_manifest(manifest);
    if (!text.ok())
        return Error("Failed to serialize manifest: " + text.error().message);
    auto folder = open_export_directory(export_folder, {}, MissingFolders::fail);
    // Both names are looked up in the folder opened above. A folder that did not open is turned
    // into the same result type, so one check below covers both failures.
    auto written = folder.ok() ? write_file_atomic_in(folder->get(), ".manifest.json", ".manifest.json.part", *text)
                               : Result<void>(folder.error());
    if (!written.ok())
        return Error("Failed to write manifest: " + os_error_text(written.error()));
    return export_folder / ".manifest.json";
}

} // namespace qb::local_export
