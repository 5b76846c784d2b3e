#include "local_export/flat_layout.h"

#include "export_files/export_paths.h"
#include "export_files/file_ops.h"
#include "export_files/folder_names.h"
#include "util/imap_utf7.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <stdio.h>

#include <vector>

namespace qb::local_export {

namespace {

// Both paths relative to the export folder; `from` is one name in it.
struct Move {
    std::filesystem::path from;
    std::filesystem::path to;
};

} // namespace

Result<std::optional<std::string>> move_flat_layout(const std::filesystem::path& export_folder,
    const export_files::FolderDirAssignment& assignment, std::string_view folder_name)
{
    auto flat = export_files::sanitize_path_component(folder_name);
    auto mapped = export_files::mapped_folder_dir(assignment, folder_name);
    // The flat name comes from the server; only a name that stays inside the
    // export folder may be looked up.
    if (std::filesystem::path(flat) == mapped || !export_files::is_contained_relative_path(flat))
        return std::optional<std::string>();
    std::vector<Move> moves;
    for (Move move : { Move { flat, mapped },
             Move { flat + ".mbox", mapped.parent_path() / export_files::mbox_file_name(mapped) } }) {
        if (export_files::metadata_readable(export_folder / move.from))
            moves.push_back(std::move(move));
    }
    if (moves.empty())
        return std::optional<std::string>();
    if (assignment.clash_set.contains(std::string(folder_name)))
        return std::optional<std::string>(fmt::format(
            "Old backup folder \"{}\" is shared with another mail folder and was left unchanged; \"{}\" is saved to "
            "\"{}\".",
            flat, decode_imap_utf7(folder_name), mapped.string()));
    for (const auto& move : moves) {
        if (export_files::metadata_readable(export_folder / move.to))
            return Error(fmt::format("Both \"{}\" and \"{}\" exist; old backup left unchanged",
                (export_folder / move.from).string(), (export_folder / move.to).string()));
    }
    std::vector<std::string> moved;
    for (const auto& move : moves) {
        auto from = export_folder / move.from;
        auto to = export_folder / move.to;
        // Both folders are opened without following links, so that a link
        // planted in the export folder cannot take the old backup elsewhere.
        auto source = export_files::open_export_directory(export_folder);
        auto target = export_files::open_export_directory(export_folder, move.to.parent_path());
        if (!source.ok() || !target.ok())
            return Error(fmt::format("Failed to create {}: {}", to.parent_path().string(),
                os_error_text(source.ok() ? target.error() : source.error())));
        if (::renameat(source->get(), move.from.c_str(), target->get(), move.to.filename().c_str()) != 0)
            return Error(fmt::format("Failed to rename {} to {}: {}", from.string(), to.string(),
                os_error_text(export_files::last_os_error())));
        moved.push_back(move.to.string());
    }
    return std::optional<std::string>(
        fmt::format("Renamed backup folder \"{}\" to \"{}\"", flat, fmt::join(moved, "\", \"")));
}

} // namespace qb::local_export
