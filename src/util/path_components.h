#pragma once

#include <filesystem>

namespace qb {

// True when both paths have the same components, empty ones skipped, so that
// "/a//b" and "/a/b/" equal "/a/b". No file-system access.
bool same_path_components(const std::filesystem::path& left, const std::filesystem::path& right);

} // namespace qb
