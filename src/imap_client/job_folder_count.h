#pragma once

#include "imap_client/account_config.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qb::imap_client {

// Folder name → criteria, counted after the plain folders in key order.
using PerFolderCriteria = std::map<std::string, std::string>;

// The source's matching messages per raw folder name, counted while a
// migration runs: `folder_list` in its order (every non-virtual listed
// folder when empty) with `criteria`, then each per-folder entry with its
// own criteria, a later count of a name replacing an earlier one. It never
// fails: a refused connection or LIST gives an empty map, a failing count
// the counts gathered before it, and a folder the server refuses no entry.
// Blocking.
std::map<std::string, std::uint64_t> list_job_folders_blocking(const AccountConfig& source,
    const std::vector<std::string>& folder_list, const std::string& criteria,
    const PerFolderCriteria& per_folder_criteria);

} // namespace qb::imap_client
