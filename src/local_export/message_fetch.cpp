/*
 * Reads message sizes, envelopes and bodies over IMAP and keeps a run going when the connection
 * drops. Failures come back as Error values whose scope tells a lost connection from a failed
 * request. The retry helper acts on that scope: reconnect_session replaces the session inside the
 * shared SourceConnection, and the request runs again. The bundle fetches do not retry themselves;
 * handle_fetch_error restores the session after a failed one, so that messages can then be fetched
 * singly. Folder search uses the same retry, while the dry-run statistics reconnect through a
 * callback that the caller supplies.
 */
#include "local_export/message_fetch.h"

#include "imap_client/folder_sizes.h"
#include "imap_client/folders.h"
#include "imap_client/imap_connect.h"
#include "imap_client/mailbox_search.h"
#include "util/imap_utf7.h"
#include "util/utf8.h"

#include <fmt/format.h>

namespace qb::local_export {

namespace {

using imap_client::FetchRecord;
using imap_client::ImapSession;

// Cuts the prefix once from the front, for texts that are shown after the session was replaced or
// that carry their own introduction. The result is a view into the argument, so the error's
// message must outlive it.
std::string_view without_broken_prefix(std::string_view error)
{
    if (error.starts_with(connection_broken_prefix))
        error.remove_prefix(connection_broken_prefix.size());
    return error;
}

// Turns the client's ImapError into the Error used here. The scope on that Error is what
// is_connection_broken tests later, so a fetch that bypasses this conversion must call
// imap_failure itself, as fetch_message_rfc822 does.
template <class T>
Result<T> as_result(Result<T, imap_client::ImapError> answer, std::string_view context)
{
    if (!answer.ok())
        return imap_client::imap_failure(answer.error(), context, ErrorScope::message);
    return answer.release_value();
}

// The context format arrives at run time, so fmt cannot check it at compile time: it may hold one
// {} placeholder, filled with the UID set, and a malformed one throws fmt::format_error. The text
// is built even when the fetch succeeds.
Result<std::vector<FetchRecord>> uid_fetch(
    ImapSession& session, const std::vector<Uid>& uids, std::string_view items, std::string_view context_format)
{
    auto set = imap_client::uid_sequence_set(uids);
    return as_result(
        imap_client::session_uid_fetch(session, set, items), fmt::format(fmt::runtime(context_format), set));
}

// Binary search, so `uids` must be in ascending order; the callers pass the result of sorted().
bool requested(const std::vector<Uid>& uids, Uid uid)
{
    return std::binary_search(uids.begin(), uids.end(), uid);
}

// Try; after a lost connection reconnect and try again; after a second one
// reconnect once more and give up on this request alone, so that the run goes
// on with a working session.
template <class T, class Attempt>
Result<T> retry_after_lost_connection(
    SourceConnection& connection, const std::optional<std::string>& folder, Attempt&& attempt)
{
    // The attempt has to look up connection.session when it is called, not hold a copy from
    // before, because a reconnect assigns a new session to that member.
    Result<T> first = attempt();
    // An error of any other scope is returned at once: the session still works, and repeating the
    // request is left to the caller.
    if (first.ok() || !is_connection_broken(first.error()))
        return first;
    // If the reconnect itself fails, its connection error ends the retry here and the attempt is
    // not run again.
    QB_TRY(reconnect_session(connection, folder, first.error().message));
    Result<T> second = attempt();
    if (second.ok() || !is_connection_broken(second.error()))
        return second;
    // There is no third attempt. This reconnect serves the requests that follow, which would
    // otherwise start on a dead session.
    QB_TRY(reconnect_session(connection, folder, second.error().message));
    // The prefix is cut because the connection works again by now; the error describes one
    // unreadable item.
    return Error(
        "could not be read even after reconnecting: " + std::string(without_broken_prefix(second.error().message)));
}

// Hands the first body of the answer to the receiver; later ones are read
// past.
class ReceiverSink : public imap_client::FetchBodySink {
public:
    explicit ReceiverSink(BodyReceiver& receiver)
        : m_receiver(receiver)
    {
    }

    std::optional<std::uint64_t> length() const { return m_length; }

    imap_client::SinkAction begin_body(const imap_client::BodyStart&) override
    {
        // An engaged m_length means that a body has already arrived whole, even one of 0 bytes,
        // since the test is on the optional and not on the number.
        m_taking = !m_length;
        if (m_taking)
            m_receiver.restart();
        m_received = 0;
        return imap_client::SinkAction::proceed;
    }
    imap_client::SinkAction body_bytes(std::string_view bytes) override
    {
        if (m_taking) {
            m_receiver.add(bytes);
            m_received += bytes.size();
        }
        return imap_client::SinkAction::proceed;
    }
    imap_client::SinkAction end_body() override
    {
        // The length is set at the end of the body, so one that breaks off midway leaves it empty
        // and is not reported as complete.
        if (m_taking)
            m_length = m_received;
        m_taking = false;
        return imap_client::SinkAction::proceed;
    }
    imap_client::SinkAction fetch_record(FetchRecord) override { return imap_client::SinkAction::proceed; }

private:
    BodyReceiver& m_receiver;
    bool m_taking = false;
    std::uint64_t m_received = 0;
    std::optional<std::uint64_t> m_length;
};

// Takes its argument by value, so the caller's list keeps its order. Duplicates stay in.
std::vector<Uid> sorted(std::vector<Uid> uids)
{
    std::sort(uids.begin(), uids.end());
    return uids;
}

} // namespace

// Decides by scope and not by the text, so a message that lacks the usual prefix is still
// recognised.
bool is_connection_broken(const Error& error)
{
    return error.scope == ErrorScope::connection;
}

Result<void> reconnect_session(
    SourceConnection& connection, const std::optional<std::string>& folder, std::string_view cause)
{
    // Counts before comparing, so a failed reconnect uses up the allowance too. Past the limit it
    // returns without contacting the server. Nothing here sets the counter back.
    if (++connection.reconnects > max_reconnects)
        return Error(fmt::format("connection broken: too many reconnects ({}), last error: {}", max_reconnects, cause),
            ErrorScope::connection);
    auto fresh = imap_client::imap_connect(connection.account, connection.limits);
    if (!fresh.ok())
        return Error(fmt::format("connection broken: reconnect failed: {} (after: {})", fresh.error().message, cause),
            ErrorScope::connection);
    // Assigned only after a successful connect; until then the old session stays in place.
    connection.session = fresh.release_value();
    if (folder) {
        // Called to select the folder in the new session, since UID commands act on the selected
        // folder. The UIDs it finds are not used.
        auto opened = imap_client::examine_and_search(connection.session, *folder, "");
        if (!opened.ok())
            return Error(
                "connection broken: could not re-open folder: " + opened.error().message, ErrorScope::connection);
    }
    return {};
}

Result<std::map<Uid, std::uint64_t>> fetch_sizes(ImapSession& session, const std::vector<Uid>& uids)
{
    std::map<Uid, std::uint64_t> sizes;
    // Splits the list so that one command does not grow with the folder: with 500 per request,
    // 1,200 UIDs go out as 500, 500 and 200. An error in one chunk discards the sizes already
    // read.
    for (std::size_t start = 0; start < uids.size(); start += uids_per_size_request) {
        auto end = std::min(uids.size(), start + uids_per_size_request);
        std::vector<Uid> chunk(
            uids.begin() + static_cast<std::ptrdiff_t>(start), uids.begin() + static_cast<std::ptrdiff_t>(end));
        auto answers = QB_TRY(uid_fetch(session, chunk, "(UID RFC822.SIZE)", "Failed to fetch the sizes of UID {}"));
        for (const auto& answer : answers) {
            // A UID whose answer lacks a size gets no entry, so callers must expect gaps in the
            // map. A later answer for the same UID overwrites the earlier one.
            if (answer.uid && answer.rfc822_size)
                sizes[*answer.uid] = *answer.rfc822_size;
        }
    }
    return sizes;
}

Result<std::map<Uid, std::string>> fetch_bodies(ImapSession& session, const std::vector<Uid>& uids)
{
    auto wanted = sorted(uids);
    auto answers = QB_TRY(uid_fetch(session, wanted, "(UID BODY.PEEK[])", "Failed to fetch messages UID {}"));
    std::map<Uid, std::string> bodies;
    for (auto& answer : answers) {
        // A server may send FETCH data nobody asked for, hence the check against the request.
        // try_emplace keeps the first body and leaves the second unmoved when a UID comes twice.
        if (answer.uid && answer.body && requested(wanted, *answer.uid))
            bodies.try_emplace(*answer.uid, std::move(*answer.body));
    }
    return bodies;
}

std::optional<EnvelopeParts> envelope_address_text(const FetchRecord& answer)
{
    if (!answer.envelope)
        return std::nullopt;
    EnvelopeParts parts;
    const auto& envelope = *answer.envelope;
    // Without a From address, parts.sender keeps the default value of EnvelopeParts.
    if (!envelope.from.empty()) {
        const auto& first = envelope.from.front();
        auto mailbox = utf8::to_valid_lossy(first.mailbox.value_or(""));
        auto host = utf8::to_valid_lossy(first.host.value_or(""));
        parts.sender = host.empty() ? mailbox : mailbox + "@" + host;
    }
    parts.date = utf8::to_valid_lossy(envelope.date.value_or(""));
    return parts;
}

Result<std::map<Uid, EnvelopeParts>> fetch_envelopes_bundle(ImapSession& session, const std::vector<Uid>& uids)
{
    auto wanted = sorted(uids);
    auto answers = QB_TRY(uid_fetch(session, wanted, "(UID ENVELOPE)", "Failed to fetch envelopes UID {}"));
    std::map<Uid, EnvelopeParts> envelopes;
    for (const auto& answer : answers) {
        if (!answer.uid || !requested(wanted, *answer.uid))
            continue;
        if (auto parts = envelope_address_text(answer))
            envelopes.try_emplace(*answer.uid, std::move(*parts));
    }
    return envelopes;
}

// Takes the first answer that holds an envelope, without comparing its UID, as a single message
// was requested.
Result<EnvelopeParts> fetch_envelope_single(ImapSession& session, Uid uid)
{
    auto answers = QB_TRY(uid_fetch(session, { uid }, "ENVELOPE", "Failed to fetch envelope UID {}"));
    for (const auto& answer : answers) {
        if (auto parts = envelope_address_text(answer))
            return std::move(*parts);
    }
    return EnvelopeParts {};
}

Result<EnvelopeParts> fetch_envelope_with_reconnect(SourceConnection& connection, const std::string& folder, Uid uid)
{
    return retry_after_lost_connection<EnvelopeParts>(
        connection, folder, [&] { return fetch_envelope_single(connection.session, uid); });
}

Result<std::uint64_t> fetch_message_rfc822(ImapSession& session, Uid uid, BodyReceiver& receiver)
{
    auto set = imap_client::uid_sequence_set({ uid });
    // A new sink for every call, so a retry starts with no length and its first body makes the
    // receiver restart.
    ReceiverSink sink(receiver);
    auto fetched = imap_client::session_uid_fetch_streamed(session, set, "BODY.PEEK[]", sink);
    if (!fetched.ok())
        return imap_client::imap_failure(
            fetched.error(), fmt::format("Failed to fetch message UID {}", set), ErrorScope::message);
    // No body at all is an error, whereas an empty body is a success with length 0; the caller can
    // tell the two apart.
    if (!sink.length())
        return Error(fmt::format("Message UID {} has no body", uid));
    return *sink.length();
}

Result<std::uint64_t> fetch_message_with_reconnect(
    SourceConnection& connection, const std::string& folder, Uid uid, BodyReceiver& receiver)
{
    return retry_after_lost_connection<std::uint64_t>(
        connection, folder, [&] { return fetch_message_rfc822(connection.session, uid, receiver); });
}

void note_bundle_failure(FetchState& state, RunProgress& progress)
{
    ++state.bundle_failures;
    // The flag makes the warning appear once per run, although the counter keeps rising with
    // further failures.
    if (state.bundle_failures >= bundle_failures_for_run && !state.bundles_off_for_run) {
        state.bundles_off_for_run = true;
        progress.debug(fmt::format("WARN: Fetching several messages at once failed {} times in a row; the rest of "
                                   "this run fetches one message at a time",
            state.bundle_failures));
    }
}

Result<void> handle_fetch_error(SourceConnection& connection, const std::string& folder, std::string_view what,
    const Error& error, RunProgress& progress)
{
    // Logged before the reconnect, so the cause is on record even if that fails. The folder name
    // is decoded from IMAP's modified UTF-7 for display.
    progress.debug(fmt::format("WARN: Fetching in bundles failed for {} ({}) in {}; the messages concerned are "
                               "fetched one at a time",
        what, without_broken_prefix(error.message), decode_imap_utf7(folder)));
    if (is_connection_broken(error))
        return reconnect_session(connection, folder, error.message);
    return {};
}

// Logging alone: it neither counts a failure nor touches the connection. `text` must read on after
// "Fetching in bundles".
void warn_bundle_fallback(RunProgress& progress, std::string_view folder, std::string_view text)
{
    progress.debug(fmt::format("WARN: Fetching in bundles {} in {}; the messages concerned are fetched one at a time",
        text, decode_imap_utf7(folder)));
}

Result<FolderSearchOutcome> search_folder_uids(SourceConnection& connection, const std::string& folder,
    imap_client::SearchPlan& plan, imap_client::AttachmentDecisions& attachment_results)
{
    FolderSearchOutcome outcome;
    // Handed to the search for its own fallback. It passes no folder, because the search is given
    // the folder name itself, and it counts against the same reconnect limit as the retry around
    // it.
    auto reconnect = [&](const Error& failure) -> Result<void> {
        outcome.structure_fallback = true;
        return reconnect_session(connection, std::nullopt, failure.message);
    };
    outcome.result = QB_TRY(retry_after_lost_connection<imap_client::FolderSearchResult>(connection, std::nullopt, [&] {
        return imap_client::search_with_structure_fallback(
            connection.session, folder, plan, attachment_results, reconnect);
    }));
    // Replaced after success only, so a second attempt starts from the same decisions as the
    // first, and a failed search leaves the caller's decisions as they were.
    attachment_results = outcome.result.decisions;
    return outcome;
}

// Works on its own copy of the plan, so a fallback does not change the caller's.
Result<FolderStatistics> folder_statistics(ImapSession& session, const std::string& folder,
    imap_client::SearchPlan plan, const imap_client::Reconnect& reconnect)
{
    // With no criteria and no attachment filter the whole folder counts, so its totals are asked
    // for without a search.
    if (imap_client::is_blank(plan.criteria) && plan.attachment_mode == imap_client::AttachmentMode::none) {
        auto stats = QB_TRY(imap_client::folder_size_stats(session, folder));
        return FolderStatistics { stats.messages, stats.bytes, stats.exact };
    }
    auto found = QB_TRY(imap_client::search_with_structure_fallback(session, folder, plan, {}, reconnect));
    auto uids = sorted(std::move(found.uids));
    std::uint64_t sizes_read = 0;
    std::uint64_t sum = 0;
    for (std::size_t start = 0; start < uids.size(); start += uids_per_size_request) {
        auto end = std::min(uids.size(), start + uids_per_size_request);
        std::vector<Uid> chunk(
            uids.begin() + static_cast<std::ptrdiff_t>(start), uids.begin() + static_cast<std::ptrdiff_t>(end));
        auto command = fmt::format("UID FETCH {} (RFC822.SIZE)", imap_client::uid_sequence_set(chunk));
        auto read = imap_client::fetch_size_sum(session, command);
        if (!read.ok()) {
            auto kind = read.error().kind;
            // The server answered but refused, so the session is still usable: stop asking and
            // estimate the rest from what was read. Other kinds of error fail the whole count.
            if (kind == imap_client::ImapErrorKind::no || kind == imap_client::ImapErrorKind::bad)
                break;
            return imap_client::imap_failure(read.error(), command, ErrorScope::folder);
        }
        sum += read->sum;
        sizes_read += read->count;
    }
    FolderStatistics statistics;
    statistics.messages = static_cast<std::uint32_t>(uids.size());
    // With 1,200 UIDs, 500 sizes read and a sum of 5,000,000, the average is 10,000; the other 700
    // add 7,000,000, giving 12,000,000 bytes, marked inexact. If no size was read,
    // assumed_message_size stands in, which also avoids dividing by zero. An empty folder goes to
    // the else branch: 0 bytes, exact.
    if (sizes_read < uids.size()) {
        auto average = sizes_read > 0 ? sum / sizes_read : imap_client::assumed_message_size;
        statistics.bytes = sum + (uids.size() - sizes_read) * average;
        statistics.exact = false;
    } else {
        statistics.bytes = sum;
        statistics.exact = true;
    }
    return statistics;
}

} // namespace qb::local_export
