#pragma once

#include "imap_client/imap_session.h"
#include "util/result.h"

#include <cstdint>
#include <string>

namespace qb::imap_client {

struct MessageSummary {
    std::string subject; // RFC 2047 words decoded; empty when absent
    std::string date; // the envelope's date text as sent; empty when absent
};

// The subject and date of one message of the open folder, from its
// ENVELOPE. Errors: "Failed to fetch envelope UID <uid>: …", behind
// "connection broken: " when the connection failed.
Result<MessageSummary> fetch_envelopes(ImapSession& session, std::uint32_t uid);

} // namespace qb::imap_client
