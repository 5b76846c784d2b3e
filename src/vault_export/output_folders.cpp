/*
 * Adds a path to the shared list unless an equal one is already there.
 */
#include "vault_export/output_folders.h"

#include "util/path_components.h"

#include <algorithm>

namespace qb::vault_export {

void OutputFolders::add(const std::string& path)
{
    m_folders.with([&](std::vector<std::string>& folders) {
        bool listed
            = std::ranges::any_of(folders, [&](const std::string& known) { return same_path_components(known, path); });
        // The spelling added first is the one that stays listed.
        if (!listed)
            folders.push_back(path);
    });
}

} // namespace qb::vault_export
