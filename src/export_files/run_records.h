#pragma once

#include "export_files/manifest.h"
#include "export_files/mbox_files.h"
#include "imap_client/search_criteria.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qb::export_files {

// What one export run knows about its folders, in memory for the run only:
// built by the driver, filled by the download loop, read by the check after
// the export.

// One folder to export, before any message is read.
struct ExportFolderJob {
    std::string server_name; // for every IMAP operation
    std::string local_name; // for the folder map, manifest, UID tracking and progress
    imap_client::SearchPlan plan;
};

// One folder that was not excluded, in folder order.
struct ExportFolderSummary {
    std::string server_name;
    // The local name, or the renumbered key after a UIDVALIDITY change.
    std::string target_name;
    // The plan the folder search used (it may have fallen back to text).
    imap_client::SearchPlan plan;
    // What the folder search returned at the folder's start, ascending.
    std::vector<std::uint32_t> start_uids;
    // Set when this run recorded the folder's renumbering first.
    std::optional<std::string> renumbered_target;
    std::optional<std::uint32_t> uidvalidity;
    // The attachment tests the folder search made, for the check to reuse.
    std::map<std::uint32_t, bool> attachment_results;
    // In the copy after the run: saved now, or found saved (and readable).
    std::set<std::uint32_t> saved_uids;
    // "list_failed" or "uidvalidity_changed_earlier".
    std::optional<std::string> skip_reason;
};

// One message appended to an MBOX file in this run.
struct MboxWriteRecord {
    std::string target_name;
    MboxAppendRecord append;
};

ExportFolderSummary new_folder_summary(std::string server_name, std::string target_name,
    const imap_client::SearchPlan& plan, std::vector<std::uint32_t> start_uids,
    std::optional<std::uint32_t> uidvalidity);

} // namespace qb::export_files
