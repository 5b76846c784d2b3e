#include "local_export/flat_layout.h"

#include "local_export/export_paths.h"
#include "local_export/file_ops.h"
#include "local_export/folder_names.h"
#include "util/imap_utf7.h"

#include <fmt/format.h>

#include <cstdio>
#include <vector>

namespace qb::local_export {

namespace {

struct Move {
    std::filesystem::path from;
    std::filesystem::path to;
};

} // namespace

Result<std::optional<std::string>> move_flat_layout(
    const std::filesystem::path& export_folder, const FolderDirAssignment& assignment, std::string_view folder_name)
{
    auto flat = sanitize_path_component(folder_name);
    auto mapped = mapped_folder_dir(assignment, folder_name);
    if (std::filesystem::path(flat) == mapped)
        return std::optional<std::string>();
    std::vector<Move> moves;
    for (Move move :
        { Move { export_folder / flat, export_folder / mapped },
            Move { export_folder / (flat + ".mbox"), mbox_path_for_folder(assignment, export_folder, folder_name) } }) {
        if (metadata_readable(move.from))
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
        if (metadata_readable(move.to))
            return Error(fmt::format(
                "Both \"{}\" and \"{}\" exist; old backup left unchanged", move.from.string(), move.to.string()));
    }
    std::vector<std::string> moved;
    for (const auto& move : moves) {
        auto parent = move.to.parent_path();
        if (auto created = ensure_directories(parent); !created.ok())
            return Error(fmt::format("Failed to create {}: {}", parent.string(), os_error_text(created.error())));
        if (std::rename(move.from.c_str(), move.to.c_str()) != 0)
            return Error(fmt::format(
                "Failed to rename {} to {}: {}", move.from.string(), move.to.string(), os_error_text(last_os_error())));
        moved.push_back(move.to.lexically_relative(export_folder).string());
    }
    return std::optional<std::string>(
        fmt::format("Renamed backup folder \"{}\" to \"{}\"", flat, fmt::join(moved, "\", \"")));
}

} // namespace qb::local_export
