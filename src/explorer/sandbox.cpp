/*
 * Decides whether a path named by a caller may be used, by comparing canonical paths with a list
 * of root folders. allowed_roots_canonical builds that list, and resolve_allowed_path reduces a
 * path to its link-free form before path_in_allowed_roots judges it. PathScope::check takes the
 * same route when it holds a list and passes the path on untouched when it holds none. The
 * comparison itself works on names alone and never asks the disk, so paths must be canonical
 * before they reach it.
 */
#include "explorer/sandbox.h"

#include "util/utf8.h"

#include <algorithm>
#include <system_error>

namespace qb::explorer {

namespace fs = std::filesystem;

namespace {

// `path` with `root` taken off its front by whole components, or none.
std::optional<fs::path> below_root(const fs::path& path, const fs::path& root)
{
    auto p = path.begin();
    for (const auto& component : root) {
        if (component.empty())
            continue; // the empty name after a trailing separator
        // Whole components must match: root /a/b covers /a/b and /a/b/c, but not /a/bc.
        if (p == path.end() || *p != component)
            return std::nullopt;
        ++p;
    }
    fs::path rest;
    for (; p != path.end(); ++p)
        rest /= *p;
    return rest;
}

// Sees only the part below the root, so a root that itself lies under a hidden folder still works.
bool has_hidden_name(const fs::path& relative)
{
    for (const auto& component : relative) {
        auto name = component.native();
        if (name.starts_with('.') && name != "." && name != "..")
            return true;
    }
    return false;
}

} // namespace

std::vector<std::string> allowed_roots_canonical(const std::vector<std::string>& produced, ExplorerState& explorer)
{
    std::vector<std::string> roots;
    for (const auto& folder : produced) {
        std::error_code error;
        auto canonical = fs::canonical(folder, error);
        roots.push_back(error ? folder : utf8::to_valid_lossy(canonical.native()));
    }
    for (auto& root : explorer.allowed_roots.copy())
        roots.push_back(std::move(root));
    return roots;
}

bool path_in_allowed_roots(const fs::path& path, const std::vector<std::string>& roots)
{
    for (const auto& root : roots) {
        auto rest = below_root(path, root);
        if (rest && !has_hidden_name(*rest))
            return true;
    }
    return false;
}

bool lies_in_produced_folder(const fs::path& path, const std::vector<std::string>& produced)
{
    return std::ranges::any_of(produced, [&](const std::string& folder) {
        std::error_code error;
        auto canonical = fs::canonical(folder, error);
        return below_root(path, error ? fs::path(folder) : canonical).has_value();
    });
}

Result<fs::path> resolve_allowed_path(const std::string& path, const std::vector<std::string>& roots)
{
    if (!path.starts_with('/'))
        return Error(not_allowed);
    std::error_code error;
    // Links are resolved before the check, so a link inside a root that leads out is judged by its
    // target.
    auto canonical = fs::canonical(path, error);
    if (!error) {
        if (path_in_allowed_roots(canonical, roots))
            return canonical;
        return Error(not_allowed);
    }
    // Missing or unreadable: decide by the nearest ancestor that resolves,
    // so that a missing file inside the sandbox is told apart from one outside.
    const std::error_code cause = error;
    std::vector<fs::path> names;
    // A trailing separator names the same file; without it the last
    // component is a name and not the empty one after the separator.
    fs::path ancestor = path.substr(0, std::max<size_t>(1, path.find_last_not_of('/') + 1));
    for (;;) {
        fs::path name = ancestor.filename();
        // The names collected here are put back as plain text, so "." and ".." may not be among
        // them. Reaching the root ends the climb.
        if (name.empty() || name == "." || name == ".." || ancestor == ancestor.root_path())
            return Error(not_allowed);
        names.push_back(name);
        ancestor = ancestor.parent_path();
        canonical = fs::canonical(ancestor, error);
        if (!error)
            break;
    }
    // Names were collected from the last one up, so they go back in reverse: for /r/x/y.txt with
    // only /r present, names holds y.txt and x, and the result is /r/x/y.txt.
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        canonical /= *name;
    if (!path_in_allowed_roots(canonical, roots))
        return Error(not_allowed);
    // The loop has overwritten error, so the answer comes from the first failure.
    return Error(cause == std::errc::no_such_file_or_directory ? "NOT_FOUND" : "READ_FAILED");
}

std::string display_base(const std::string& given, const fs::path& canonical)
{
    for (const auto& part : fs::path(given)) {
        if (part == "." || part == "..")
            return canonical.string();
    }
    return given;
}

const std::vector<std::string>& PathScope::roots() const
{
    static const std::vector<std::string> none;
    return m_roots ? *m_roots : none;
}

Result<fs::path> PathScope::check(const std::string& path) const
{
    // No list means no limit, while an empty list refuses every path, as no root can cover it.
    if (!m_roots)
        return fs::path(path);
    return resolve_allowed_path(path, *m_roots);
}

} // namespace qb::explorer
