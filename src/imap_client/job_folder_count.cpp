/*
 * Counts a job's matching messages over one connection by building a list of folder and criteria
 * pairs and running it in order. The pairs come from the given or listed folders, then from the
 * per-folder entries. Early returns skip LOGOUT and leave closing the socket to the session's
 * destructor.
 */
#include "imap_client/job_folder_count.h"

#include "imap_client/folders.h"
#include "imap_client/imap_connect.h"
#include "imap_client/mailbox_search.h"

#include <utility>

namespace qb::imap_client {

std::map<std::string, std::uint64_t> list_job_folders_blocking(const AccountConfig& source,
    const std::vector<std::string>& folder_list, const std::string& criteria,
    const PerFolderCriteria& per_folder_criteria)
{
    std::map<std::string, std::uint64_t> counts;
    auto session = imap_connect(source);
    if (!session)
        return counts;
    std::vector<std::string> folders = folder_list;
    if (folders.empty()) {
        auto listed = list_folders(*session);
        if (!listed)
            return counts;
        for (const auto& entry : *listed) {
            if (!is_virtual_folder(entry.special_use))
                folders.push_back(entry.name);
        }
    }
    std::vector<std::pair<std::string, std::string>> work;
    for (auto& folder : folders)
        work.emplace_back(std::move(folder), criteria);
    work.insert(work.end(), per_folder_criteria.begin(), per_folder_criteria.end());
    for (const auto& [folder, folder_criteria] : work) {
        auto count = count_folder_messages(*session, folder, folder_criteria);
        // Two levels of result: an error ends the whole count, while an empty optional inside a
        // success skips just this folder.
        if (!count)
            return counts;
        if (*count)
            counts[folder] = **count;
    }
    (void)imap_logout(*session);
    return counts;
}

} // namespace qb::imap_client
