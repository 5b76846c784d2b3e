/*
 * Keeps the UIDVALIDITY of each folder in a small file in its directory and gives a folder whose
 * number changed a new target name and directory. A renumbering is looked up first in the old
 * directory's ".renumbered", so a later run finds the same target again. Otherwise a free name is
 * chosen, entered in the assignment, and written to the folder map before the target's own
 * UIDVALIDITY and the ".renumbered" line. The caller's assignment is changed in place, and the
 * path lookups that follow depend on that entry.
 */
#include "export_files/uidvalidity.h"

#include "export_files/export_paths.h"
#include "export_files/file_ops.h"
#include "export_files/folder_names.h"
#include "export_files/text_parsing.h"
#include "util/file_io.h"
#include "util/time.h"
#include "util/utf8.h"

#include <fcntl.h>

#include <fmt/format.h>

#include <limits>

namespace qb::export_files {

namespace {

constexpr std::uint64_t max_uidvalidity = std::numeric_limits<std::uint32_t>::max();

// A file that can't be read and one that is not valid UTF-8 give the same result, nothing, so
// callers treat both as no record.
std::optional<std::string> read_utf8_text(const std::filesystem::path& path)
{
    auto text = read_file(path);
    if (!text.ok() || !utf8::is_valid(*text))
        return std::nullopt;
    return std::move(*text);
}

// Each line holds a number, a tab and a target name; the first line with the wanted number wins.
// The result is a copy, because the caller passes in a temporary text.
std::optional<std::string> recorded_target(std::string_view text, std::uint32_t uidvalidity)
{
    for (auto line : split_lines(text)) {
        auto tab = line.find('\t');
        // Skips lines without a tab or with nothing after it, as an empty name can't be a target.
        if (tab == std::string_view::npos || tab + 1 == line.size())
            continue;
        // A number that does not parse gives an empty optional, which equals no UIDVALIDITY, so
        // the line is passed over.
        if (parse_unsigned_decimal(utf8::trim_white_space(line.substr(0, tab)), max_uidvalidity) == uidvalidity)
            return std::string(line.substr(tab + 1));
    }
    return std::nullopt;
}

// A name is taken when the assignment has it or when its directory is already on disk, even if the
// map does not know that directory.
bool target_taken(
    const std::filesystem::path& export_folder, const FolderDirAssignment& assignment, const std::string& candidate)
{
    return assignment.folder_directories.contains(candidate)
        || metadata_readable(export_folder / mapped_folder_dir(assignment, candidate));
}

} // namespace

std::optional<std::uint32_t> read_uidvalidity(
    const std::filesystem::path& export_folder, const FolderDirAssignment& assignment, std::string_view folder_name)
{
    auto text = read_utf8_text(export_folder / mapped_folder_dir(assignment, folder_name) / ".uidvalidity");
    if (!text)
        return std::nullopt;
    // The trim removes the line feed that write_uidvalidity adds; the limit makes the cast below
    // lossless.
    auto value = parse_unsigned_decimal(utf8::trim_white_space(*text), max_uidvalidity);
    if (!value)
        return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

Result<void> write_uidvalidity(const std::filesystem::path& export_folder, const FolderDirAssignment& assignment,
    std::string_view folder_name, std::uint32_t uidvalidity)
{
    auto directory = open_export_directory(export_folder, mapped_folder_dir(assignment, folder_name));
    if (!directory.ok())
        return Error("Failed to create folder directory: " + os_error_text(directory.error()));
    // Durable before any message is saved under this numbering; a torn value
    // would let a renumbered folder's new UIDs pass for saved ones.
    auto written = write_file_atomic_in(
        directory->get(), ".uidvalidity", ".uidvalidity.part", std::to_string(uidvalidity) + "\n");
    if (!written.ok())
        return Error("Failed to write UIDVALIDITY: " + os_error_text(written.error()));
    return {};
}

std::string expand_date_placeholder(std::string_view suffix_text, std::time_t now)
{
    auto date = time::format_local(now, "%Y-%m-%d");
    std::string expanded(suffix_text);
    constexpr std::string_view placeholder = "{date}";
    // The search goes on behind the inserted date, so replaced text is not scanned again.
    for (auto found = expanded.find(placeholder); found != std::string::npos;
         found = expanded.find(placeholder, found + date.size()))
        expanded.replace(found, placeholder.size(), date);
    return expanded;
}

Result<RenumberedTarget> record_renumbered_folder(const std::filesystem::path& export_folder,
    FolderDirAssignment& assignment, std::string_view folder_name, std::uint32_t uidvalidity, std::string_view suffix)
{
    auto record_path = export_folder / mapped_folder_dir(assignment, folder_name) / ".renumbered";
    // An unreadable or absent record counts as empty text, which leads to a new target below.
    if (auto target = recorded_target(read_utf8_text(record_path).value_or(""), uidvalidity)) {
        // The map may lack the target although ".renumbered" names it, so the entry is made again
        // and the map written before the name is returned.
        assign_renumbered_dir(assignment, *target);
        QB_TRY(write_folder_map(assignment.folder_directories, export_folder));
        return RenumberedTarget { std::move(*target), false };
    }

    auto target = fmt::format("{} ({})", folder_name, suffix);
    // With folder "Work" and suffix "new", the tries are "Work (new)", "Work (new, 2)", "Work
    // (new, 3)" and so on.
    for (unsigned k = 2; target_taken(export_folder, assignment, target); ++k)
        target = fmt::format("{} ({}, {})", folder_name, suffix, k);
    // The entry must exist before write_uidvalidity, which finds the target's directory through
    // the assignment.
    assign_renumbered_dir(assignment, target);
    QB_TRY(write_folder_map(assignment.folder_directories, export_folder));
    QB_TRY(write_uidvalidity(export_folder, assignment, target, uidvalidity));

    // The ".renumbered" line is written last, so a target named there has already had its map
    // entry and UIDVALIDITY written. Appending keeps the lines of earlier renumberings, and
    // O_NOFOLLOW makes the open fail on a symbolic link.
    auto directory = open_export_directory(export_folder, mapped_folder_dir(assignment, folder_name));
    UniqueFd record(directory.ok()
            ? ::openat(directory->get(), ".renumbered", O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0666)
            : -1);
    auto written = record.valid() ? write_all(record.get(), fmt::format("{}\t{}\n", uidvalidity, target))
        : directory.ok()          ? Result<void>(last_os_error())
                                  : Result<void>(directory.error());
    if (!written.ok())
        return Error("Failed to record the renumbered folder: " + os_error_text(written.error()));
    return RenumberedTarget { std::move(target), true };
}

// Calling this again for a known target returns its stored directory and changes nothing.
std::filesystem::path assign_renumbered_dir(FolderDirAssignment& assignment, std::string_view target)
{
    std::string name(target);
    if (auto existing = assignment.folder_directories.find(name); existing != assignment.folder_directories.end())
        return existing->second;
    auto path = sanitize_folder_path(target);
    auto key = folder_key(path.generic_string());
    for (const auto& [other, directory] : assignment.folder_directories) {
        // Directories are compared by folder_key, not by their plain paths. On a match only the
        // last path component gets the " ~" tag, with a hash of the full target name; the parent
        // folders stay as they are.
        if (folder_key(directory.generic_string()) == key) {
            path.replace_filename(path.filename().string() + " ~" + folder_hash8(target));
            break;
        }
    }
    assignment.folder_directories.emplace(name, path);
    return path;
}

} // namespace qb::export_files
