/*
 * Compares message counts on two mail accounts after a migration. One connection per account is
 * opened, each folder pair is counted on both, and the figures become a row through count_row.
 * When all rows exist, missing messages may be reclassified as cross-duplicates, and only then is
 * the summary finalised. Failed connections and counts travel as empty optionals, so one broken
 * side does not stop the loop.
 */
#include "verification/count_check.h"

#include "imap_client/imap_connect.h"
#include "imap_client/mailbox_search.h"
#include "util/imap_utf7.h"

#include <algorithm>
#include <tuple>

namespace qb::verification {

namespace {

// One side's connection; none once it failed or broke.
struct Side {
    std::optional<imap_client::ImapSession> session;

    std::optional<std::uint64_t> count(const std::string& folder, std::string_view criteria)
    {
        // An empty session answers every further folder at once, without network traffic. An error
        // of any other scope than the connection keeps the session, so the next folder is still
        // tried.
        if (!session)
            return std::nullopt;
        auto counted = imap_client::count_folder_messages(*session, folder, criteria);
        if (counted.ok())
            return *counted;
        // Released without LOGOUT: nothing more is asked of a dead connection.
        if (counted.error().scope == ErrorScope::connection)
            session.reset();
        return std::nullopt;
    }

    void logout()
    {
        if (session)
            std::ignore = session->logout();
        session.reset();
    }
};

Side connect_for_check(
    const imap_client::AccountConfig& account, std::string_view side, jobs::VerificationSummary& summary)
{
    auto connected = imap_client::imap_connect(account);
    if (connected.ok())
        return Side { std::move(*connected) };
    summary.note = std::string(jobs::note_code::not_verified);
    summary.note_detail = std::string(side) + ": " + connected.error().message;
    // The empty side makes its later counts unknown. For the source, a row can still be computed
    // where a count from before the run exists.
    return Side {};
}

} // namespace

jobs::FolderCheck count_row(std::string name, std::string destination, const PairCounts& counts)
{
    jobs::FolderCheck row;
    row.name = std::move(name);
    row.destination = std::move(destination);
    const auto& [source_now, destination_now, before] = counts;
    if (!destination_now || (!source_now && !before)) {
        row.unchecked = std::string(jobs::note_code::count_failed);
        return row;
    }
    auto now = source_now ? *source_now : *before;
    // With 100 before, 103 now and 98 at the destination: expected 100, present 98, missing 2, new
    // 3, surplus 0.
    row.expected = before ? std::min(*before, now) : now;
    row.present = std::min(*destination_now, row.expected);
    row.missing = row.expected - row.present;
    // The comparison guards the unsigned subtraction: a source that shrank during the run gives 0
    // instead of wrapping.
    row.new_during_run = before && source_now && *source_now >= *before ? *source_now - *before : 0;
    // Surplus is measured from the larger source count, so mail copied after arriving during the
    // run is no surplus: with 100 before and 103 now, 102 copies give 0 and 105 give 2.
    auto highest = before ? std::max(*before, now) : now;
    row.surplus = *destination_now >= highest ? *destination_now - highest : 0;
    return row;
}

void move_cross_duplicates(jobs::VerificationSummary& summary, std::uint64_t crossduplicates)
{
    std::uint64_t missing = 0;
    for (const auto& row : summary.folders)
        missing += row.missing;
    // With a cross-duplicate count of 5, a total of 3 missing is moved, while 6 leaves all rows as
    // they are.
    if (missing == 0 || missing > crossduplicates)
        return;
    for (auto& row : summary.folders) {
        row.elsewhere += row.missing;
        // Present must grow before missing is cleared; expected stays the sum of both. A row with
        // 10 expected, 7 present and 3 missing ends at 10 and 0.
        row.present += row.missing;
        row.missing = 0;
    }
}

jobs::VerificationSummary count_check_blocking(const CountCheckInput& input)
{
    jobs::VerificationSummary summary;
    summary.kind = std::string(jobs::summary_kind::migration);
    summary.tool_missing = input.summary.not_copied;
    summary.tool_errors = input.summary.errors_detected;
    if (input.pairs.empty()) {
        summary.note = std::string(jobs::note_code::not_verified);
        summary.note_detail = "imapsync reported no folders";
        jobs::finalize_verification(summary);
        return summary;
    }
    auto source = connect_for_check(input.source, "source", summary);
    auto destination = connect_for_check(input.destination, "destination", summary);
    for (const auto& pair : input.pairs) {
        auto criteria = input.per_folder_criteria.find(pair.source);
        PairCounts counts;
        counts.source_now = source.count(
            pair.source, criteria != input.per_folder_criteria.end() ? criteria->second : input.criteria);
        counts.destination_now = destination.count(pair.destination, "");
        if (auto before = input.counted_before.find(pair.source); before != input.counted_before.end())
            counts.before = before->second;
        // Lookups and counting use the folder names as reported; only the row shown to the user
        // gets the decoded ones.
        summary.folders.push_back(count_row(decode_imap_utf7(pair.source), decode_imap_utf7(pair.destination), counts));
    }
    // Needs the complete rows, since it decides on their total, and must precede finalising so
    // that the summary reflects the moved numbers.
    move_cross_duplicates(summary, input.summary.crossduplicates);
    source.logout();
    destination.logout();
    jobs::finalize_verification(summary);
    return summary;
}

} // namespace qb::verification
