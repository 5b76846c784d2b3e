/*
 * Starts the summary of one folder from what its search produced; the renumbered target,
 * attachment results, saved UIDs and skip reason stay empty here.
 */
#include "export_files/run_records.h"

namespace qb::export_files {

ExportFolderSummary new_folder_summary(std::string server_name, std::string target_name,
    const imap_client::SearchPlan& plan, std::vector<std::uint32_t> start_uids,
    std::optional<std::uint32_t> uidvalidity)
{
    ExportFolderSummary summary;
    summary.server_name = std::move(server_name);
    summary.target_name = std::move(target_name);
    summary.plan = plan;
    summary.start_uids = std::move(start_uids);
    summary.uidvalidity = uidvalidity;
    return summary;
}

} // namespace qb::export_files
