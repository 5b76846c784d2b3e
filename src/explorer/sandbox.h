#pragma once

#include "explorer/explorer_state.h"
#include "util/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qb::explorer {

// The answer for a path the caller may not use.
inline constexpr const char* not_allowed = "NOT_ALLOWED";

// What the explorer may read below: the folders this run produced (export
// folders, restored archives; `produced`, a copy), each canonicalised when it
// still can be, then the roots the user handed over. Copied under the lock,
// so the blocking work that checks paths against it holds none.
std::vector<std::string> allowed_roots_canonical(const std::vector<std::string>& produced, ExplorerState& explorer);

// True when a root covers `path` by whole components, with no hidden name
// (".x") between the root and the path.
bool path_in_allowed_roots(const std::filesystem::path& path, const std::vector<std::string>& roots);

// True when the canonical `path` equals or lies below one of the folders this
// run produced (each canonicalised, used as given when that fails), by whole
// components: the application never writes into, nor unpacks from, its own
// export and restore folders.
bool lies_in_produced_folder(const std::filesystem::path& path, const std::vector<std::string>& produced);

// The canonical form of an existing path inside the roots; otherwise
// "NOT_ALLOWED" (outside, relative, unresolvable), "NOT_FOUND" (inside but
// missing) or "READ_FAILED" (inside but unreadable). A path outside never
// reveals whether it exists.
Result<std::filesystem::path> resolve_allowed_path(const std::string& path, const std::vector<std::string>& roots);

// The path as the caller named it (a link keeps its own name), unless "." or
// ".." parts would make it ambiguous: then its canonical form.
std::string display_base(const std::string& given, const std::filesystem::path& canonical);

// The paths one caller may name, resolved once per call from its window's
// folder access: anywhere (each command's own checks apply), or only inside
// a list of canonical roots (empty: nowhere).
class PathScope {
public:
    static PathScope anywhere() { return PathScope(std::nullopt); }
    static PathScope within(std::vector<std::string> roots) { return PathScope(std::move(roots)); }

    bool restricted() const { return m_roots.has_value(); }
    // The roots of a restricted scope; empty for an unrestricted one.
    const std::vector<std::string>& roots() const;
    // Anywhere: `path` as given. Within: resolve_allowed_path's answer.
    Result<std::filesystem::path> check(const std::string& path) const;

private:
    explicit PathScope(std::optional<std::vector<std::string>> roots)
        : m_roots(std::move(roots))
    {
    }
    std::optional<std::vector<std::string>> m_roots;
};

} // namespace qb::explorer
