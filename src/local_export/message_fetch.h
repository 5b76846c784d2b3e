#pragma once

#include "imap_client/account_config.h"
#include "imap_client/folder_search.h"
#include "imap_client/imap_connect.h"
#include "imap_client/imap_session.h"
#include "imap_client/search_criteria.h"
#include "imap_client/uid_fetch.h"
#include "local_export/fetch_plan.h"
#include "local_export/run_progress.h"
#include "util/result.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::local_export {

// The texts of errors that leave the connection unusable begin with this.
inline constexpr std::string_view connection_broken_prefix = "connection broken: ";
// Whether `error` left the connection unusable (its scope); any other error
// concerns only the request that failed.
bool is_connection_broken(const Error& error);

// The export's connection to the source: the session, the account to open a
// new one with, and the reconnects since the last message body arrived. Every
// folder is opened read-only (EXAMINE) and bodies are asked for with
// BODY.PEEK[], so nothing here can change a flag on the source. `account`
// must outlive the object. New sessions are opened with `limits`, whose
// cancellation is the job's.
struct SourceConnection {
    imap_client::ImapSession session;
    const imap_client::AccountConfig& account;
    std::uint32_t reconnects = 0;
    imap_client::ConnectLimits limits {};
};

// Opens a new session for the account in place of the old one (dropped
// without LOGOUT) and, with a folder, EXAMINEs it again. Counts the
// reconnect; the 21st since the counter was last reset fails. Every failure
// text begins with "connection broken: ".
Result<void> reconnect_session(
    SourceConnection& connection, const std::optional<std::string>& folder, std::string_view cause);

// Announced sizes of the UIDs, asked for 500 at a time.
Result<std::map<Uid, std::uint64_t>> fetch_sizes(imap_client::ImapSession& session, const std::vector<Uid>& uids);

// The bodies of the UIDs in one request (BODY.PEEK[]); for each requested UID
// the first body that arrives, other answers ignored.
Result<std::map<Uid, std::string>> fetch_bodies(imap_client::ImapSession& session, const std::vector<Uid>& uids);

// The envelopes of the UIDs in one request; answers without one are left out.
Result<std::map<Uid, EnvelopeParts>> fetch_envelopes_bundle(
    imap_client::ImapSession& session, const std::vector<Uid>& uids);

// Sender (mailbox@host of the first From address) and date of the answer's
// envelope; nothing when it holds none.
std::optional<EnvelopeParts> envelope_address_text(const imap_client::FetchRecord& answer);

// One message's envelope; the placeholder sender and no date when no answer
// holds one.
Result<EnvelopeParts> fetch_envelope_single(imap_client::ImapSession& session, Uid uid);

// fetch_envelope_single with the retry pattern of a lost connection.
Result<EnvelopeParts> fetch_envelope_with_reconnect(SourceConnection& connection, const std::string& folder, Uid uid);

// Where a message fetched alone goes while it arrives. Its own failures
// (a file that cannot be written) stay with it: the answer is read to its
// end either way, so that the session stays usable.
class BodyReceiver {
public:
    virtual ~BodyReceiver() = default;
    // A body begins, again after a lost connection: drop what came before.
    virtual void restart() = 0;
    virtual void add(std::string_view bytes) = 0;
};

// One whole message, byte for byte, handed to `receiver` while it arrives,
// never held whole, whatever its size; the body's length. Asks for
// BODY.PEEK[]: the same bytes as RFC822 (RFC 3501 section 6.4.5) without
// setting \Seen, even where a folder was opened read-write.
Result<std::uint64_t> fetch_message_rfc822(imap_client::ImapSession& session, Uid uid, BodyReceiver& receiver);

// fetch_message_rfc822 with the retry pattern: after a lost connection,
// reconnect (re-opening `folder`) and try again, twice at most.
Result<std::uint64_t> fetch_message_with_reconnect(
    SourceConnection& connection, const std::string& folder, Uid uid, BodyReceiver& receiver);

// Bundle bookkeeping; lines go to the job's debug log.
void note_bundle_failure(FetchState& state, RunProgress& progress);
// Logs the failed bundle request (`what`: "the sizes of messages", "several
// messages", "the envelopes of messages") and reconnects after a lost
// connection; the error is that of a failed reconnect.
Result<void> handle_fetch_error(SourceConnection& connection, const std::string& folder, std::string_view what,
    const Error& error, RunProgress& progress);
void warn_bundle_fallback(RunProgress& progress, std::string_view folder, std::string_view text);

struct FolderSearchOutcome {
    imap_client::FolderSearchResult result;
    // True when the server could not deliver BODYSTRUCTURE and `plan` was
    // replaced by its text form.
    bool structure_fallback = false;
};

// The folder's UIDs under `plan`, with the retry pattern; when the server
// cannot deliver BODYSTRUCTURE, once more with the plan's text form, which
// then replaces `plan`. `attachment_results` is read and replaced by the
// decisions of the search.
Result<FolderSearchOutcome> search_folder_uids(SourceConnection& connection, const std::string& folder,
    imap_client::SearchPlan& plan, imap_client::AttachmentDecisions& attachment_results);

struct FolderStatistics {
    std::uint32_t messages = 0;
    std::uint64_t bytes = 0;
    bool exact = true;
};

// Messages and bytes the plan selects in the folder, for a dry run; the
// search falls back as search_with_structure_fallback does. Sizes that the
// server refuses are estimated from those read.
Result<FolderStatistics> folder_statistics(imap_client::ImapSession& session, const std::string& folder,
    imap_client::SearchPlan plan, const imap_client::Reconnect& reconnect);

} // namespace qb::local_export
