/*
 * Measures an earlier export in a folder. scan_existing_export first looks for a marker file, then
 * finds each listed folder through the folder map and counts what is saved on disk. A readable
 * manifest then supplies the per-folder counts and the creation time, with the disk count standing
 * in for folders it does not name. A manifest that fails the strict reading is dropped whole,
 * which leaves the per-folder counts empty but keeps the disk total.
 */
#include "preflight/export_scan.h"

#include "export_files/export_format.h"
#include "export_files/export_paths.h"
#include "export_files/folder_map.h"
#include "export_files/mbox_files.h"
#include "util/json.h"
#include "util/time.h"
#include "util/utf8.h"

#include <algorithm>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

namespace qb::preflight {

namespace {

constexpr std::uint32_t u32_max = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t read_buffer_size = 8 * 1024;

// Adds in 64 bits and caps the result: 4294967290 + 10 gives 4294967295, where 32-bit arithmetic
// would wrap to 4.
std::uint32_t add_saturating(std::uint32_t sum, std::uint64_t count)
{
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t { sum } + count, u32_max));
}

std::optional<FolderCount> read_folder_count(const Json& entry)
{
    if (!entry.is_object())
        return std::nullopt;
    auto name = entry.find("name");
    if (name == entry.end() || !name->is_string())
        return std::nullopt;
    // message_count keeps its default of 0 when the entry has no such key, so only the name is
    // required.
    FolderCount count { name->get<std::string>() };
    if (auto messages = entry.find("message_count"); messages != entry.end()) {
        // Only an unsigned integer: a negative or fractional number is no count.
        if (!messages->is_number_unsigned())
            return std::nullopt;
        count.message_count = messages->get<std::uint64_t>();
    }
    return count;
}

} // namespace

// pst has no counterpart and leaves the switch for `other`. With no default label, a compiler can
// warn when an enumerator is added and not handled.
export_files::ExportFormat export_format_of(jobs::LocalFormat format)
{
    switch (format) {
    case jobs::LocalFormat::eml:
        return export_files::ExportFormat::eml;
    case jobs::LocalFormat::mbox:
        return export_files::ExportFormat::mbox;
    case jobs::LocalFormat::pst:
        break;
    }
    return export_files::ExportFormat::other;
}

namespace {

bool is_eml_name(std::string_view name)
{
    constexpr std::string_view suffix = ".eml";
    // The size test keeps out a file named just ".eml". The match is case-sensitive, so "1.EML" is
    // not counted.
    return name.size() > suffix.size() && name.ends_with(suffix);
}

// Entries of any kind named "<something>.eml", without descending.
std::uint64_t count_eml_entries(const std::filesystem::path& dir)
{
    std::error_code error;
    // The error_code forms do not report failures by exception: a folder that is missing or cannot
    // be opened counts as 0, and an error on the way ends the loop with the count so far.
    std::filesystem::directory_iterator it(dir, error);
    std::uint64_t count = 0;
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
        count += is_eml_name(it->path().filename().string()) ? 1 : 0;
    return count;
}

// What counts as saved depends on the format: mbox goes by the number of UIDs loaded as
// downloaded, eml by the files in the folder's directory, and pst is always 0.
std::uint64_t count_saved_messages(jobs::LocalFormat format, const export_files::FolderDirAssignment& assignment,
    const std::filesystem::path& output_dir, const std::string& folder)
{
    switch (format) {
    case jobs::LocalFormat::pst:
        return 0;
    case jobs::LocalFormat::mbox:
        return export_files::load_downloaded_uids(assignment, output_dir, folder).size();
    case jobs::LocalFormat::eml:
        return count_eml_entries(export_files::resolve_folder_dir(assignment, output_dir, folder));
    }
    return 0;
}

std::optional<ManifestCounts> read_manifest_file(const std::filesystem::path& path)
{
    std::ifstream file;
    std::vector<char> buffer(read_buffer_size);
    // The buffer is set before open, because libstdc++ ignores one given to a file that is already
    // open.
    file.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    file.open(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    return read_manifest_counts(file);
}

} // namespace

std::optional<ManifestCounts> read_manifest_counts(std::istream& input)
{
    std::string text { std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>() };
    if (input.bad())
        return std::nullopt;
    // Refuses repeated keys and anything after the top-level value.
    auto parsed = parse_json_strict(text);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    // Both keys may be missing: "{}" is a readable manifest with no folders. A key that is present
    // must have the right type.
    ManifestCounts counts;
    if (auto created = parsed->find("created"); created != parsed->end()) {
        if (!created->is_string())
            return std::nullopt;
        counts.created = created->get<std::string>();
    }
    if (auto folders = parsed->find("folders"); folders != parsed->end()) {
        if (!folders->is_array())
            return std::nullopt;
        for (const Json& entry : *folders) {
            auto count = read_folder_count(entry);
            // One bad entry rejects the whole manifest, so a caller never sees a partial folder
            // list.
            if (!count)
                return std::nullopt;
            counts.folders.push_back(std::move(*count));
        }
    }
    return counts;
}

std::optional<std::string> created_in_utc(std::string_view text)
{
    // The offset is folded into the instant: "01:30:00.5+02:00" becomes "23:30:00.500Z" of the day
    // before.
    auto instant = time::parse_rfc3339(utf8::trim_white_space(text));
    if (!instant)
        return std::nullopt;
    std::string seconds = time::format_utc(static_cast<std::time_t>(instant->seconds), "%Y-%m-%dT%H:%M:%S");
    // The division cuts rather than rounds, so .9996 gives "999" and never has to carry into the
    // seconds.
    return fmt::format("{}.{:03}Z", seconds, instant->nanoseconds / 1'000'000);
}

ExistingExport scan_existing_export(const std::filesystem::path& output_dir, jobs::LocalFormat format,
    const std::vector<imap_client::FolderEntry>& folders)
{
    ExistingExport found;
    // Sized before the first return, so per_folder has one entry for each folder whichever way the
    // scan ends.
    found.per_folder.assign(folders.size(), std::nullopt);
    // Either marker is enough to go on. With neither, the folder counts as holding no export,
    // whatever other files lie in it.
    if (!export_files::metadata_readable(output_dir / ".backup_info")
        && !export_files::metadata_readable(output_dir / ".last_run"))
        return found;

    std::vector<std::string> names;
    for (const auto& folder : folders)
        names.push_back(folder.name);
    // Read only: an unreadable map stays where it is; its warnings are not shown.
    auto assignment = export_files::load_folder_map(
        output_dir, names, export_files::UnreadableMap::leave_in_place, export_format_of(format));

    // Runs parallel to names and serves as the fallback further down. existing_messages is summed
    // from these disk counts alone; the manifest never changes it.
    std::vector<std::uint64_t> saved;
    for (const auto& name : names) {
        saved.push_back(count_saved_messages(format, assignment, output_dir, name));
        found.existing_messages = add_saturating(found.existing_messages, saved.back());
    }

    auto manifest = read_manifest_file(output_dir / ".manifest.json");
    // On this return existing_messages may be above 0 while each per-folder count is still none.
    if (!manifest)
        return found;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Of two entries with the same name the later one counts.
        auto entry = std::find_if(manifest->folders.rbegin(), manifest->folders.rend(),
            [&](const FolderCount& count) { return count.name == names[i]; });
        // The manifest wins wherever it names the folder: with 12 messages on disk, an entry of 0
        // gives 0, and no entry gives 12.
        std::uint64_t count = entry != manifest->folders.rend() ? entry->message_count : saved[i];
        found.per_folder[i] = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, u32_max));
    }
    // A time that cannot be parsed leaves only created empty; the counts stand.
    found.created = created_in_utc(manifest->created);
    return found;
}

} // namespace qb::preflight
