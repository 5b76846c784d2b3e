/*
 * Fetches one message's ENVELOPE by UID and makes its subject and date valid UTF-8 text, decoding
 * encoded words in the subject alone.
 */
#include "imap_client/message_summary.h"

#include "imap_client/encoded_words.h"
#include "imap_client/uid_fetch.h"
#include "util/utf8.h"

#include <fmt/format.h>

namespace qb::imap_client {

Result<MessageSummary> fetch_envelopes(ImapSession& session, std::uint32_t uid)
{
    auto records = session_uid_fetch(session, std::to_string(uid), "ENVELOPE");
    if (!records)
        return imap_failure(records.error(), fmt::format("Failed to fetch envelope UID {}", uid), ErrorScope::message);
    for (const auto& record : *records) {
        // Records without an envelope are passed over; the first that has one supplies the
        // summary.
        if (!record.envelope)
            continue;
        MessageSummary summary;
        if (record.envelope->subject)
            summary.subject = decode_encoded_words(utf8::to_valid_lossy(*record.envelope->subject));
        if (record.envelope->date)
            summary.date = utf8::to_valid_lossy(*record.envelope->date);
        return summary;
    }
    // An answer with no envelope counts as success with both fields empty.
    return MessageSummary {};
}

} // namespace qb::imap_client
