/*
 * Builds one search plan from the filter, opens a session, lists the folders and runs the plan on
 * each, keeping just the number of matching UIDs. The command runs this on the pool and unwraps
 * two layers of failure, first the task's, then the count's. The first error ends the whole count
 * without partial figures.
 */
#include "imap_client/filtered_count.h"

#include "imap_client/folder_search.h"
#include "imap_client/folders.h"
#include "imap_client/imap_connect.h"
#include "runtime/join_handle.h"

#include <limits>

namespace qb::imap_client {

namespace {

SearchPlan plan_for(const AccountConfig& source, const MessageFilter& filter, bool exact_attachments)
{
    bool gmail = is_gmail_host(source.imap_host);
    if (exact_attachments)
        return build_search_plan(filter, gmail);
    return search_plan_from_text(build_search_criteria(filter, gmail));
}

std::uint32_t count_of(const FolderSearchResult& result)
{
    // Clamped before narrowing, since 4,294,967,296 UIDs would otherwise wrap to 0.
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(result.uids.size(), std::numeric_limits<std::uint32_t>::max()));
}

} // namespace

Result<std::vector<FilteredFolderCount>> count_filtered_messages_blocking(
    const AccountConfig& source, const MessageFilter& filter, bool exact_attachments)
{
    QB_TRY(validate_date_filter(filter.date_after));
    QB_TRY(validate_date_filter(filter.date_before));
    SearchPlan plan = plan_for(source, filter, exact_attachments);
    // Blank criteria alone do not mean an empty filter: the attachment condition may live in the
    // mode only.
    if (is_blank(plan.criteria) && plan.attachment_mode == AttachmentMode::none)
        return Error("No filter specified");

    ImapSession session = QB_TRY(imap_connect(source));
    // The old session is dropped without LOGOUT when replaced.
    auto reconnect = [&](const Error&) -> Result<void> {
        session = QB_TRY(imap_connect(source));
        return {};
    };
    auto folders = QB_TRY(list_folders(session));
    std::vector<FilteredFolderCount> counts;
    for (const auto& folder : folders) {
        // A fresh copy for each folder, because the fallback overwrites the plan it is given; one
        // folder's fallback must not change how the next is searched.
        SearchPlan folder_plan = plan;
        // A reconnect assigns to `session` itself, so the later folders and the logout use the new
        // connection.
        auto found = QB_TRY(search_with_structure_fallback(session, folder.name, folder_plan, {}, reconnect));
        counts.push_back({ folder.name, count_of(found) });
    }
    (void)imap_logout(session);
    return counts;
}

Result<Json> count_filtered_messages(const AccountConfig& source, const MessageFilter& filter, bool exact_attachments)
{
    auto counted = runtime::run_blocking([source, filter, exact_attachments] {
        return count_filtered_messages_blocking(source, filter, exact_attachments);
    });
    if (!counted)
        return Error("Count task failed: " + counted.error().message);
    auto counts = QB_TRY(std::move(counted).value());
    Json answer = Json::array();
    for (const auto& count : counts) {
        Json row = Json::object();
        row["folder"] = count.folder;
        row["messages"] = count.messages;
        answer.push_back(std::move(row));
    }
    return answer;
}

} // namespace qb::imap_client
