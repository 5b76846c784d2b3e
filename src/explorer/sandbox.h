#pragma once

#include "app/app_state.h"
#include "explorer/explorer_state.h"
#include "util/result.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qb::explorer {

// What the explorer may read below: the folders this run produced (export
// folders, restored archives), each canonicalised when it still can be, then
// the roots the user handed over. Copied under the locks, so the blocking work
// that checks paths against it holds none.
std::vector<std::string> allowed_roots_canonical(app::AppState& app, ExplorerState& explorer);

// True when a root covers `path` by whole components, with no hidden name
// (".x") between the root and the path.
bool path_in_allowed_roots(const std::filesystem::path& path, const std::vector<std::string>& roots);

// The canonical form of an existing path inside the roots; otherwise
// "NOT_ALLOWED" (outside, relative, unresolvable), "NOT_FOUND" (inside but
// missing) or "READ_FAILED" (inside but unreadable). A path outside never
// reveals whether it exists.
Result<std::filesystem::path> resolve_allowed_path(const std::string& path, const std::vector<std::string>& roots);

} // namespace qb::explorer
