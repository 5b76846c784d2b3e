// An export's ".folder_map.json" with the folder names a server lists.
// Input: one flags byte (1: MBOX layout, 2: move an unreadable map aside),
// the map file, a NUL, then the folder names one a line.
//
// Beyond not crashing: every folder gets a directory that stays inside the
// export folder; no two folders share a directory or (MBOX) a folder's file;
// the map written from the result reads back to the same assignment.
#include "export_files/folder_map.h"
#include "export_files/folder_names.h"
#include "fuzz_support.h"

#include <map>
#include <string>
#include <vector>

using namespace qb::export_files;
namespace fz = qb::fuzz;

namespace {

std::vector<std::string> split_names(std::string_view text)
{
    std::vector<std::string> names;
    while (!text.empty() && names.size() < 64) {
        auto end = text.find('\n');
        names.emplace_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return names;
}

// `stored`: the folders the map held before. Two of them may share a
// folder's file when the map was written for the other layout; a folder
// new to the map never may.
void check_assignment(const FolderDirAssignment& assignment, const std::vector<std::string>& names,
    const FolderDirectories& stored, ExportFormat format)
{
    for (const auto& name : names) {
        if (!assignment.folder_directories.contains(name))
            fz::fail("a listed folder has no directory");
    }
    std::map<std::string, std::pair<std::string, bool>> owners; // key to folder, and whether its file
    auto claim = [&](const std::string& key, const std::string& name, bool file) {
        auto [owner, fresh] = owners.emplace(key, std::pair(name, file));
        const auto& [other, other_file] = owner->second;
        if (fresh || other == name)
            return;
        if ((file || other_file) && stored.contains(name) && stored.contains(other))
            return;
        fz::fail("two folders share \"" + key + "\"");
    };
    for (const auto& entry : assignment.folder_directories) {
        auto text = folder_map_entry_text(entry).second;
        if (!is_contained_relative_path(text))
            fz::fail("directory \"" + text + "\" leaves the export folder");
        claim(folder_key(text), entry.first, false);
        if (format == ExportFormat::mbox)
            claim(folder_key(text + ".mbox"), entry.first, true);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    auto format = (data[0] & 1) != 0 ? ExportFormat::mbox : ExportFormat::eml;
    auto unreadable = (data[0] & 2) != 0 ? UnreadableMap::move_aside : UnreadableMap::leave_in_place;
    auto parts = fz::split_input(data + 1, size - 1, 2);
    auto names = split_names(parts[1]);
    auto export_folder = fz::fresh_scratch();
    fz::write_bytes(export_folder / ".folder_map.json", parts[0]);

    auto stored = load_folder_map(export_folder, {}, UnreadableMap::leave_in_place, format).folder_directories;
    auto assignment = load_folder_map(export_folder, names, unreadable, format);
    check_assignment(assignment, names, stored, format);

    auto written = write_folder_map(assignment.folder_directories, export_folder);
    if (!written.ok())
        fz::fail("writing the map failed: " + written.error().message);
    auto reread = load_folder_map(export_folder, names, UnreadableMap::leave_in_place, format);
    if (!reread.warnings.empty())
        fz::fail("the written map reads back with a warning: " + reread.warnings.front());
    if (reread.folder_directories != assignment.folder_directories)
        fz::fail("the written map reads back differently:\n" + folder_map_text(assignment.folder_directories) + "\n"
            + folder_map_text(reread.folder_directories));
    return 0;
}
