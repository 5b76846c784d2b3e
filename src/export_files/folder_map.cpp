/*
 * Gives each server folder name a directory and keeps the choice in a JSON file, so that later
 * runs find the same places. load_folder_map reads and filters the stored entries,
 * assign_folder_directories adds the names of this run, and compute_clash_set then examines the
 * finished table. Whether two directories are the same is decided by their folder_key, not by
 * their spelling. Loading does not save the result; write_folder_map does that and needs an
 * existing export folder.
 */
#include "export_files/folder_map.h"

#include "export_files/file_ops.h"
#include "export_files/folder_names.h"
#include "util/file_io.h"
#include "util/json.h"
#include "util/utf8.h"

#include <cstdio>
#include <unordered_map>

namespace qb::export_files {

namespace {

constexpr const char* map_file_name = ".folder_map.json";

// Uses "/" as separator, so keys of paths can be compared with keys made from the map's text.
std::string path_key(const std::filesystem::path& relative)
{
    return folder_key(relative.generic_string());
}

// Joins the parts between slashes one by one: for "A/BC" the first part ends at index 1, the next
// starts at 2 and runs to the end.
std::filesystem::path split_directory_text(std::string_view text)
{
    std::filesystem::path path;
    std::size_t start = 0;
    for (;;) {
        auto slash = text.find('/', start);
        path /= std::string(
            text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos)
            return path;
        start = slash + 1;
    }
}

// Works in two passes, because the flat names must all be counted before one of them can be
// judged. A name clashes when another name has the same flat key, or when its flat key is the
// directory key of another folder; matching its own directory is harmless.
std::set<std::string> compute_clash_set(const FolderDirectories& directories)
{
    std::unordered_map<std::string, std::size_t> flat_key_counts;
    std::unordered_multimap<std::string, std::string> directory_owners;
    std::vector<std::pair<std::string, std::string>> flat_keys;
    for (const auto& [name, directory] : directories) {
        auto key = folder_key(sanitize_path_component(name));
        ++flat_key_counts[key];
        flat_keys.emplace_back(name, key);
        directory_owners.emplace(path_key(directory), name);
    }
    std::set<std::string> clashes;
    for (const auto& [name, key] : flat_keys) {
        bool clash = flat_key_counts[key] > 1;
        auto [first, last] = directory_owners.equal_range(key);
        // Several folders may be listed under one directory key, so the loop looks for an owner
        // other than the name itself.
        for (auto it = first; it != last && !clash; ++it)
            clash = it->second != name;
        if (clash)
            clashes.insert(name);
    }
    return clashes;
}

std::map<std::string, std::string> keep_valid_entries(
    const std::map<std::string, std::string>& stored, std::vector<std::string>& warnings)
{
    std::map<std::string, std::string> kept;
    std::set<std::string> keys;
    for (const auto& [name, directory] : stored) {
        // The containment test comes first, so a rejected path does not claim its key. Of two
        // entries with the same key, the one whose name sorts first is kept.
        if (is_contained_relative_path(directory) && keys.insert(folder_key(directory)).second) {
            kept.emplace(name, directory);
            continue;
        }
        warnings.push_back("Ignored invalid folder map entry \"" + name + "\" \u2192 \"" + directory + "\"");
    }
    return kept;
}

// All or nothing: a single directory that is not a string makes the whole map unreadable, while an
// entry with an unusable path is dropped later by keep_valid_entries.
std::optional<std::map<std::string, std::string>> parse_map_folders(std::string_view text)
{
    auto parsed = parse_json(text);
    if (!parsed.ok() || !parsed->is_object())
        return std::nullopt;
    auto folders = parsed->find("folders");
    if (folders == parsed->end() || !folders->is_object())
        return std::nullopt;
    std::map<std::string, std::string> entries;
    for (const auto& [name, directory] : folders->items()) {
        if (!directory.is_string())
            return std::nullopt;
        entries[name] = directory.get<std::string>();
    }
    return entries;
}

} // namespace

FolderDirAssignment assign_folder_directories(
    std::map<std::string, std::string> existing, std::span<const std::string> run_names, ExportFormat format)
{
    FolderDirAssignment assignment;
    std::set<std::string> used_keys;
    // In an MBOX export the folder "X" also owns "X.mbox" beside its
    // directory, so a folder named "X.mbox" must not get that directory.
    auto mbox_key = [](const std::filesystem::path& path) {
        auto file = path;
        file.replace_filename(path.filename().string() + ".mbox");
        return path_key(file);
    };
    auto reserve = [&](const std::filesystem::path& path) {
        used_keys.insert(path_key(path));
        if (format == ExportFormat::mbox)
            used_keys.insert(mbox_key(path));
    };
    // Both keys are needed to catch either order. If "X" came first, "X.mbox" finds its directory
    // reserved; if "X.mbox" came first, "X" finds the place of its MBOX file reserved.
    auto taken = [&](const std::filesystem::path& path) {
        return used_keys.contains(path_key(path))
            || (format == ExportFormat::mbox && used_keys.contains(mbox_key(path)));
    };
    // Stored entries are reserved before new names are looked at, so a new folder has to give way
    // and files already saved keep their place.
    for (auto& [name, directory] : existing) {
        auto path = split_directory_text(directory);
        reserve(path);
        assignment.folder_directories.emplace(name, std::move(path));
    }
    // Sorting drops duplicates and makes the result independent of the order in which the names
    // were listed.
    std::set<std::string> sorted_names(run_names.begin(), run_names.end());
    for (const auto& name : sorted_names) {
        if (assignment.folder_directories.contains(name))
            continue;
        auto path = sanitize_folder_path(name);
        // Extends the last component of the current path. The hash is taken from the full server
        // name, so names that sanitise to the same path normally get different tags.
        auto tag = [&] { path.replace_filename(path.filename().string() + " ~" + folder_hash8(name)); };
        // A name that is not UTF-8 (a server may list raw 8-bit names) cannot
        // be a key of the map, a JSON text, so it is never recorded: its
        // directory comes from the name alone, always tagged, and never from
        // a folder whose name reads the same once made valid.
        if (!utf8::is_valid(name))
            tag();
        // Each round makes the name longer, as in "A ~h" and then "A ~h ~h", so the loop moves
        // past names that are in use.
        while (taken(path))
            tag();
        reserve(path);
        assignment.folder_directories.emplace(name, std::move(path));
    }
    // Computed last, since a new folder can also clash with a stored one.
    assignment.clash_set = compute_clash_set(assignment.folder_directories);
    return assignment;
}

FolderDirAssignment load_folder_map(const std::filesystem::path& export_folder, std::span<const std::string> run_names,
    UnreadableMap unreadable, ExportFormat format)
{
    std::vector<std::string> warnings;
    std::map<std::string, std::string> stored;
    auto map_path = export_folder / map_file_name;
    auto text = read_file(map_path);
    // A missing map is normal for a new export: `stored` stays empty and the directories come from
    // the names of this run.
    if (text.ok() && utf8::is_valid(*text)) {
        if (auto entries = parse_map_folders(*text)) {
            stored = keep_valid_entries(*entries, warnings);
        } else if (unreadable == UnreadableMap::move_aside) {
            auto bad_path = map_path;
            bad_path += ".bad";
            // The warning is the same whether or not the rename worked.
            std::rename(map_path.c_str(), bad_path.c_str());
            warnings.push_back(
                std::string("The folder map of this backup was unreadable and was moved to ") + map_file_name + ".bad");
        } else {
            warnings.push_back(std::string("The folder map of this backup is unreadable (") + map_file_name + ")");
        }
    }
    auto assignment = assign_folder_directories(std::move(stored), run_names, format);
    // Set afterwards because assign_folder_directories starts a new assignment and reports no
    // warnings of its own.
    assignment.warnings = std::move(warnings);
    return assignment;
}

std::pair<std::string, std::string> folder_map_entry_text(const FolderDirectories::value_type& entry)
{
    auto text = entry.second.generic_string();
    for (char& c : text) {
        // On POSIX, generic_string leaves a backslash as it is, so it is replaced here.
        if (c == '\\')
            c = '/';
    }
    return { entry.first, text };
}

std::string folder_map_text(const FolderDirectories& folder_directories)
{
    Json folders = Json::object();
    // The map is ordered by the names' bytes, which is the file's order.
    for (const auto& entry : folder_directories) {
        if (!utf8::is_valid(entry.first))
            continue;
        auto [name, directory] = folder_map_entry_text(entry);
        folders[name] = directory;
    }
    Json map = Json::object();
    map["folders"] = std::move(folders);
    map["version"] = 1;
    return to_json_text_pretty(map);
}

Result<void> write_folder_map(const FolderDirectories& folder_directories, const std::filesystem::path& export_folder)
{
    auto fail = [&](const Error& failure) -> Error {
        return file_error_context("Failed to write folder map", export_folder, failure);
    };
    // MissingFolders::fail makes an absent export folder an error instead of creating it just to
    // hold a map.
    auto folder = open_export_directory(export_folder, {}, MissingFolders::fail);
    if (!folder.ok())
        return fail(folder.error());
    // Later runs find their files through the map: it is on the medium,
    // folder entry included, before any message is stored by it.
    auto written = write_file_atomic_in(
        folder->get(), map_file_name, std::string(map_file_name) + ".part", folder_map_text(folder_directories));
    if (!written.ok())
        return fail(written.error());
    return {};
}

} // namespace qb::export_files
