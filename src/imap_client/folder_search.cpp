/*
 * Searches one folder and, when the plan asks about attachments, narrows the hits by a verdict for
 * each UID. Verdicts come from known decisions first, then from BODYSTRUCTURE, or from a header
 * search if the server answers NO or BAD. The examine step has to run first, as the later UID
 * commands act on the folder it opened. Any other failure of the structure test is marked with a
 * cause, by which the fallback wrapper knows to reconnect and search again.
 */
#include "imap_client/folder_search.h"

#include "imap_client/bodystructure.h"
#include "imap_client/folders.h"
#include "imap_client/mailbox_search.h"
#include "imap_client/uid_fetch.h"

#include <fmt/format.h>

#include <algorithm>
#include <span>

namespace qb::imap_client {

namespace {

// Leaves out only plain text messages without an attachment disposition.
constexpr std::string_view structure_candidates_clause
    = "OR HEADER Content-Type multipart OR NOT HEADER Content-Type text/ HEADER Content-Disposition attachment";

using Verdicts = std::map<std::uint32_t, AttachmentVerdict>;

// Binary search, so the vector must be ascending; `unknown` keeps the order of the search result
// it was picked from.
bool contains(const std::vector<std::uint32_t>& sorted, std::uint32_t uid)
{
    return std::binary_search(sorted.begin(), sorted.end(), uid);
}

// The BODYSTRUCTURE verdicts of `unknown`, or the IMAP error that stopped
// the test.
Result<Verdicts, ImapError> structure_verdicts(
    ImapSession& session, const std::string& criteria, const std::vector<std::uint32_t>& unknown)
{
    auto candidates = QB_TRY(uid_search(session, join_criteria(criteria, structure_candidates_clause)));
    Verdicts verdicts;
    // Messages that the candidate search leaves out are never asked about and keep this `no`.
    for (std::uint32_t uid : unknown)
        verdicts[uid] = AttachmentVerdict::no;
    std::vector<std::uint32_t> asked;
    // The candidate search repeats the full criteria, so it can also return UIDs already decided
    // or newly arrived; these are not asked about.
    for (std::uint32_t uid : candidates) {
        if (contains(unknown, uid))
            asked.push_back(uid);
    }
    // With 1,200 UIDs the requests cover 500, 500 and 200.
    for (std::size_t start = 0; start < asked.size(); start += bodystructure_chunk) {
        std::span<const std::uint32_t> chunk(asked.data() + start, std::min(bodystructure_chunk, asked.size() - start));
        // Set before the request goes out, so a message the server does not answer for ends
        // undecided and is kept, not counted as `no`.
        for (std::uint32_t uid : chunk)
            verdicts[uid] = AttachmentVerdict::undecided;
        std::string set = uid_sequence_set(std::vector<std::uint32_t>(chunk.begin(), chunk.end()));
        // An answer the grammar refuses, or one without a readable UID, leaves
        // its message undecided rather than failing the test.
        QB_TRY(session.run(
            "UID FETCH " + set + " (UID BODYSTRUCTURE)",
            [&](Response&& response) -> Result<void, ImapError> {
                auto record = read_fetch_record(std::move(response));
                if (!record || !*record || !(*record)->uid)
                    return {};
                // Looked up rather than inserted: a server may send FETCH data nobody asked for,
                // and that must not add a UID outside `unknown`.
                auto entry = verdicts.find(*(*record)->uid);
                if (entry != verdicts.end())
                    entry->second = bodystructure_verdict((*record)->bodystructure);
                return {};
            },
            nullptr, ImapSession::UnreadableResponse::skip));
    }
    return verdicts;
}

// The header guess for every unknown UID, when the structures are refused.
Result<Verdicts> header_verdicts(ImapSession& session, std::string_view folder, const std::string& criteria,
    const std::vector<std::uint32_t>& unknown)
{
    auto with_header = uid_search(session, join_criteria(criteria, header_attachment_clause));
    if (!with_header)
        return imap_failure(
            with_header.error(), fmt::format("Failed to search folder '{}'", folder), ErrorScope::folder);
    Verdicts verdicts;
    for (std::uint32_t uid : unknown)
        verdicts[uid] = contains(*with_header, uid) ? AttachmentVerdict::yes : AttachmentVerdict::no;
    return verdicts;
}

} // namespace

Result<FolderSearchResult> search_folder_with_plan(
    ImapSession& session, std::string_view folder, const SearchPlan& plan, const AttachmentDecisions& known_decisions)
{
    auto found = QB_TRY(examine_and_search(session, folder, plan.criteria));
    FolderSearchResult result { {}, found.uid_validity, found.exists, {} };
    if (plan.attachment_mode == AttachmentMode::none) {
        result.uids = std::move(found.uids);
        return result;
    }
    std::vector<std::uint32_t> unknown;
    // Known decisions are taken over only for UIDs found this time, so those of vanished messages
    // drop out of the result.
    for (std::uint32_t uid : found.uids) {
        auto known = known_decisions.find(uid);
        if (known != known_decisions.end())
            result.decisions.insert(*known);
        else
            unknown.push_back(uid);
    }
    if (!unknown.empty()) {
        auto tested = structure_verdicts(session, plan.criteria, unknown);
        Verdicts verdicts;
        if (tested) {
            // NO and BAD are complete answers on a working connection, so the same session can go
            // on with the header search.
            verdicts = std::move(tested).value();
        } else if (tested.error().kind == ImapErrorKind::no || tested.error().kind == ImapErrorKind::bad) {
            verdicts = QB_TRY(header_verdicts(session, folder, plan.criteria, unknown));
        } else {
            auto failure
                = imap_failure(tested.error(), fmt::format("BODYSTRUCTURE in folder '{}'", folder), ErrorScope::folder);
            // search_with_structure_fallback retries on this cause alone; without it the error
            // would go straight to the caller.
            failure.cause = ErrorCause::structure_unavailable;
            return failure;
        }
        // Undecided messages are kept whichever way the plan asks.
        AttachmentVerdict excluded
            = plan.attachment_mode == AttachmentMode::with ? AttachmentVerdict::no : AttachmentVerdict::yes;
        // With mode `with`, yes and undecided become true and no becomes false; otherwise no and
        // undecided become true and yes false.
        for (const auto& [uid, verdict] : verdicts)
            result.decisions[uid] = verdict != excluded;
    }
    // Walking the found UIDs, not the decisions, keeps the server search's order in the result.
    for (std::uint32_t uid : found.uids) {
        auto decision = result.decisions.find(uid);
        if (decision == result.decisions.end() || decision->second)
            result.uids.push_back(uid);
    }
    return result;
}

Result<FolderSearchResult> search_with_structure_fallback(ImapSession& session, std::string_view folder,
    SearchPlan& plan, const AttachmentDecisions& known_decisions, const Reconnect& reconnect)
{
    auto found = search_folder_with_plan(session, folder, plan, known_decisions);
    // Success and unrelated failures return unchanged; `cause` is read only once the result is
    // known to be an error.
    if (found.ok() || found.error().cause != ErrorCause::structure_unavailable)
        return found;
    // If the reconnect fails, its error is returned and `plan` keeps its old form. The second
    // search is the last try, so its error is passed on as it is.
    QB_TRY(reconnect(found.error()));
    plan = search_plan_from_text(plan_to_search_text(plan));
    return search_folder_with_plan(session, folder, plan, {});
}

} // namespace qb::imap_client
