/*
 * Turns entry names stored in archives into paths, working on the text alone and without asking
 * the file system. Both path functions feed one splitter and differ in how they treat "..": one
 * stops the split and rejects the entry, the other drops the part and goes on.
 */
#include "vault_export/entry_paths.h"

namespace qb::vault_export {

namespace {

// Calls `part` for each non-empty piece of `path` between separators.
template <class F>
bool for_each_part(std::string_view path, char separator, F&& part)
{
    while (!path.empty()) {
        auto end = path.find(separator);
        auto piece = path.substr(0, end);
        if (!piece.empty() && !part(piece))
            return false;
        if (end == std::string_view::npos)
            break;
        // For "a//b" the pieces are "a", an empty one that is skipped, and "b"; after a trailing
        // separator nothing is left and the loop ends.
        path.remove_prefix(end + 1);
    }
    return true;
}

} // namespace

std::optional<std::filesystem::path> safe_join(const std::filesystem::path& folder, std::string_view entry_path)
{
    if (entry_path.starts_with('/') || entry_path.find('\0') != std::string_view::npos)
        return std::nullopt;
    auto joined = folder;
    bool added = false;
    bool inside = for_each_part(entry_path, '/', [&](std::string_view piece) {
        if (piece == "..")
            return false;
        if (piece != ".") {
            // A piece holds no "/", so it is not absolute and /= appends it instead of replacing
            // `joined`.
            joined /= std::string(piece);
            added = true;
        }
        return true;
    });
    if (!inside || !added)
        return std::nullopt;
    return joined;
}

std::string legacy_entry_path(std::string_view stored_name)
{
    std::string name(stored_name.substr(0, stored_name.find('\0')));
    for (auto& c : name) {
        if (c == '\\')
            c = '/';
    }
    std::string out;
    for_each_part(name, '/', [&](std::string_view piece) {
        if (piece != "." && piece != "..") {
            if (!out.empty())
                out += '/';
            out += piece;
        }
        return true;
    });
    return out;
}

bool is_folder_entry_name(std::string_view stored_name)
{
    return stored_name.ends_with('/') || stored_name.ends_with('\\');
}

} // namespace qb::vault_export
